#pragma once

#include <QString>

#include <optional>

// Whether a tree is its user's alone, below its top too: a folder others may write in lets them rename or
// swap what it holds at any moment, and a file others may write in lets them change its bytes.
namespace mv::OwnTree {

// The first entry below the folder open at `folder` (itself included, as "."), looked at without following a
// link, that is not this user's or that lets others write (FolderSharing), as a path relative to it; none
// when every one is this user's alone. One look at each entry: a tree of hundreds of thousands stays quick.
std::optional<QString> firstShared(int folder);

} // namespace mv::OwnTree
