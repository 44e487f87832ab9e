#pragma once

namespace mv::test::TestUsers {

// The ordinary user a test started by root drops to, another person of the same computer, and a group both
// belong to, as people who share a folder do.
inline constexpr char testUser[] = "marrowvale-test";
inline constexpr char otherUser[] = "marrowvale-other";
inline constexpr char sharedGroup[] = "marrowvale-share";

// Makes the group and the users where they are missing, each user with a home folder (ssh reads known_hosts
// in the home the password database names) and in the group. Root only, before any thread starts; false,
// with the reason on stderr, when they could not be made.
bool ensure();

} // namespace mv::test::TestUsers
