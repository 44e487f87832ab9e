# shellcheck shell=sh
# Starts rsync on a server, in the folder a run writes, with rsync's partial folder ready, and tidies that
# folder after it, as the program does on a drive (PartialFolder). POSIX sh: the servers' shells are dash,
# bash and busybox sh, and their tools may be busybox's (ls, awk, rm, mkdir, touch, mktemp).
#
#   sh -c "<settings><this script>" sh TARGET [rsync's server arguments]
#
# TARGET is the folder rsync writes (relative to the login's folder, or absolute), or with MV_SNAPSHOTS the
# folder of the versions, in which the script makes the new snapshot. rsync starts in the folder the script
# entered and checked, and writes it as its target "."; its temporary files go in the writer's own folder,
# handed to it open as /proc/self/fd/3. The options the script gives rsync on its command line hold where
# the program's, which rsync reads from the connection (--protect-args), name none: --temp-dir, and
# --chmod where others may write.
# The program (RemoteRsyncCommand) sets before it:
#   MV_PURPOSE      "run" for a transfer; "look" for a dry run, which makes nothing; "probe" to test that the
#                   folder can be entered and written, saying MV_OK_WORD when it can
#   MV_OK_WORD      the line a probe that passed says
#   MV_PARTIAL      the partial folder's name
#   MV_PREFIX       how the name of every writer's own folder in it starts
#   MV_OWN          this writer's own folder, where rsync writes its temporary files
#   MV_COMPUTER     how the names of this computer's writers' folders start
#   MV_BOOT         how the names of this boot's writers' folders start
#   MV_NAMESPACE    the writer's PID namespace, empty when not known
#   MV_RUNNING      the processes of the program that run in that namespace, each between blanks
#   MV_SNAPSHOTS    the names the new snapshot may take, the first free one wins; empty without versions
#   MV_SAID, MV_STATUS, MV_LINK, MV_FOLDER, MV_LOOSE, MV_FILE, MV_PIPE, MV_SPECIAL, MV_KEPT, MV_FREE
#                   the words and the exit status that say what stands in the way (in_the_way)
#
# The program sends this text without its comments, indentation and blank lines (cmake/EmbedText.cmake):
# some servers refuse a command longer than 9,000 bytes.
#
# Another user who may write where the run writes may swap anything there for a link, or for a folder of
# theirs, at any moment. So every folder is entered once, with `cd -P`, and taken only when `pwd -P` says it
# is the one that was named (no link was followed); the script then works in "." and never looks that name
# up again. rsync itself starts in a subshell, so the script stays in the partial folder it checked.
# Owners are told by number: busybox's ls cuts names to eight characters.

t=$1
shift
me=$(id -u)
# The status a failure ends with: rsync's for a closed connection, or a probe's 1.
failure=12

# Stops before rsync, saying why in a line the program reads as rsync's: a command that ends without a
# word is one the server refused (RemoteRsyncCommand::whyNotStarted).
fail() {
	echo "rsync: $*" >&2
	exit "$failure"
}

# The number of the user who owns $1 itself, never of what a link there points to.
uid_of() {
	# shellcheck disable=SC2012 # one entry, named: its third word is its owner
	ls -ldn -- "$1" | awk '{ print $3 }'
}

# The inode of $1 itself: what tells a folder again after `cd ..`, whatever its name is by then.
inode_of() {
	# shellcheck disable=SC2012 # one entry, named: its first word is its inode
	ls -ldi -- "$1" | awk '{ print $1 }'
}

# Whether $1 itself is this user's own.
mine() {
	[ "$(uid_of "$1")" = "$me" ]
}

# The login name of the user numbered $1, as people know it, else the number.
name_of() {
	n=$({ getent passwd "$1" || awk -F: -v u="$1" '$3 == u' /etc/passwd; } 2>/dev/null \
		| awk -F: 'NR == 1 { print $1 }')
	echo "${n:-$1}"
}

# Whether anyone but the owner may write in the folder $1.
others_write() {
	# shellcheck disable=SC2012 # one entry, named: its first word is its mode
	ls -ldn -- "$1" | awk '{ exit !(substr($1, 6, 1) == "w" || substr($1, 9, 1) == "w") }'
}

# The mode of a folder this user makes in the folder $1, in octal: its permission bits, with every right
# for the owner, who is this user; with "alone", without the group's and others' right to write; with
# "sticky", sticky; set-group-ID as $1 is (busybox's `mkdir -m` sets the mode whole, and would drop what the
# folder inherits). A whole number, so that a folder whose owner's bits are 0 (2070) gives 3770, not 170.
mode_for() {
	# shellcheck disable=SC2012 # one entry, named: its first word is its mode
	ls -ldn -- "$1" | awk -v how="$2" '{
		n = 0
		for (i = 2; i <= 10; i++) {
			c = substr($1, i, 1)
			n = n * 2 + (i <= 4 || (c != "-" && c != "S" && c != "T" && !(how == "alone" && (i == 6 || i == 9))))
		}
		printf "%04o", n + (how == "sticky") * 512 + (substr($1, 7, 1) ~ /[sS]/) * 1024
	}'
}

# Says what stands at $1 (in the folder $2), named $3 inside the target, whose it is, and whether this user
# may remove it, and stops before rsync. $4 says what it is when its kind alone would not (MV_LOOSE).
in_the_way() {
	if [ -L "$1" ]; then
		kind=$MV_LINK
	elif [ -d "$1" ]; then
		kind=${4:-$MV_FOLDER}
	elif [ -f "$1" ]; then
		kind=$MV_FILE
	elif [ -p "$1" ]; then
		kind=$MV_PIPE
	else
		kind=$MV_SPECIAL
	fi
	owner=$(uid_of "$1")
	holder=$(uid_of "$2")
	kept=$MV_FREE
	if [ -k "$2" ] && [ "$owner" != "$me" ] && [ "$holder" != "$me" ] && [ "$me" != 0 ]; then
		kept=$MV_KEPT
	fi
	target=
	if [ "$kind" = "$MV_LINK" ]; then
		target=" $(readlink -- "$1")"
	fi
	printf 'rsync: %s %s %s %s %s %s%s\n' "$MV_SAID" "$kind" "$3" "$(name_of "$owner")" "$(name_of "$holder")" \
		"$kept" "$target" >&2
	exit "$MV_STATUS"
}

# Enters $1, a folder in the folder we are in, only when it is a real folder: `cd -P` would follow a link,
# which `pwd -P` then shows. Fails, in the folder it was in or in what it entered, otherwise.
enter() {
	here=$(pwd -P)
	cd -P -- "$1" 2>/dev/null && [ "$(pwd -P)" = "${here%/}/$1" ]
}

# Stops before rsync where the folder we are in is not this user's and others may rename what is in it (they
# may write in it, and it is not sticky): any of them could rename a folder of hers there aside and put his, or
# a link, at its name as rsync walks it by names. A run writes there only through a folder of her own. The
# program reads the line back (RemoteRsyncCommand::notOwnFolder).
hers_or_sticky() {
	o=$(uid_of .)
	[ "$o" = "$me" ] || ! others_write . || [ -k . ] ||
		fail "the folder $t is $(name_of "$o")'s (user $o), not yours, and others may rename in it; nothing was written"
}

# Enters the folder TARGET names, once: the folder that holds it with `cd -P` (following the links the
# person set up), then the folder itself only when it is a real folder. Where others may put things in the
# folder that holds it, anyone there could have put a folder of theirs at its name, or renamed a folder of
# hers to it: the folder must be her own, and is then hers whatever name it has by the time rsync starts.
# With "root", a folder of root's passes too, as a folder of versions may be (a probe, which stands for
# every mode). Stops before rsync otherwise, and where others may rename what the folder holds and it is not
# hers (hers_or_sticky).
enter_target() {
	case $t in
	*/*) cd -P -- "${t%/*}/" 2>/dev/null || fail "the folder ${t%/*} cannot be entered" ;;
	esac
	name=${t##*/}
	case $name in
	"" | . | ..)
		cd -P -- "${name:-.}" 2>/dev/null || fail "the folder $t cannot be entered"
		hers_or_sticky
		return
		;;
	esac
	if [ -L "$name" ]; then
		fail "a link stands at $t; nothing was written through it"
	fi
	enter "$name" || fail "the folder $t cannot be entered"
	if others_write .. && ! mine . && ! { [ "$1" = root ] && [ "$(uid_of .)" = 0 ]; }; then
		fail "the folder $t is $(name_of "$(uid_of .)")'s, not yours, where others may put folders; nothing was written"
	fi
	hers_or_sticky
}

# Removes $1, in the folder we are in, when it is this user's own: a folder by entering it (never through a
# link) and removing what of its own it holds the same way, then the folder once empty; anything else by
# unlinking it, which never follows a link. Never `rm -r`: busybox's looks at a name, then opens it again by
# its path, so a folder swapped for a link between the two leads it into the link's target.
remove_own() {
	mine "$1" || return 0
	if [ -d "$1" ] && [ ! -L "$1" ]; then
		(
			{ enter "$1" && mine .; } || exit 0
			for f in * .[!.]* ..?*; do
				if [ -e "$f" ] || [ -L "$f" ]; then
					remove_own "$f"
				fi
			done
		)
		rmdir -- "$1"
	else
		rm -f -- "$1"
	fi
}

# Removes from the folder we are in (the partial folder) the folders of this computer's writers known to
# have ended, where they are this user's own: of its earlier boots, and of this boot in this namespace whose
# process no longer runs.
remove_ended() {
	for f in "$MV_COMPUTER".*; do
		{ [ -d "$f" ] && [ ! -L "$f" ]; } || continue
		[ "$f" != "$MV_OWN" ] || continue
		case $f in
		"$MV_BOOT.$MV_NAMESPACE".*)
			# Without a namespace no process id tells an ended writer.
			[ -n "$MV_NAMESPACE" ] || continue
			process=${f##*.}
			case $process in
			"" | *[!0-9]*) continue ;;
			esac
			case $MV_RUNNING in
			*" $process "*) continue ;;
			esac
			;;
		"$MV_BOOT".*) continue ;;
		esac
		remove_own "$f"
	done 2>/dev/null
}

command -v rsync >/dev/null 2>&1 || [ "$MV_PURPOSE" = probe ] || fail "rsync was not found on the server; install it there"

# A probe tests what a run needs first: that the folder is there, can be entered as a run enters it, and
# written. A folder missing or not writable is the program's to tell.
if [ "$MV_PURPOSE" = probe ]; then
	failure=1
	[ -d "$t" ] || exit 1
	enter_target root
	[ -w . ] || exit 1
	echo "$MV_OK_WORD"
	exit 0
fi

# A dry run looks at the folder a run would write, and makes nothing: a folder not there yet is looked at
# as an empty one of its own, which goes after it.
if [ "$MV_PURPOSE" = look ]; then
	if [ -e "$t" ] || [ -L "$t" ]; then
		enter_target
		exec rsync "$@"
	fi
	empty=$(mktemp -d) || fail "no empty folder to look at"
	(cd -P -- "$empty" && exec rsync "$@")
	status=$?
	rmdir -- "$empty"
	exit "$status"
fi

# The folder rsync writes: a new snapshot in the folder of the versions, made here with the first free
# name (mkdir makes a folder only where none is, so a run never writes into a snapshot it did not make),
# else the target, made when missing.
if [ -n "$MV_SNAPSHOTS" ]; then
	# The folder of the versions may be a group's, root's among them, where others may put folders; the new
	# snapshot, made and entered below, is what the run pins. A folder of hers or a sticky one: another member
	# could rename her snapshots otherwise.
	cd -P -- "$t" 2>/dev/null || fail "the folder $t cannot be entered"
	hers_or_sticky
	made=
	first=
	# The names are words of digits, dashes and underscores: split at blanks.
	for n in $MV_SNAPSHOTS; do
		first=${first:-$n}
		last=$n
		if mkdir -- "$n" 2>/dev/null; then
			made=$n
			break
		fi
	done
	if [ -z "$made" ]; then
		fail "no new snapshot folder could be made in $t: $first to $last are all taken, or the folder cannot be written"
	fi
	if ! enter "$made" || ! mine .; then
		fail "the new snapshot folder $t/$made was replaced by something else as it was made; nothing was written"
	fi
else
	mkdir -p -- "$t" 2>/dev/null
	enter_target
fi
top=$(inode_of .)
# For the words alone, should something stand at the partial folder's name.
path=$(pwd -P)
# Where others may write in the folder rsync writes or in the one that holds it, no folder the backup writes
# lets them write in it: a folder others may rename in, below the folder entered here, would let them swap
# what rsync walks.
guarded=
if others_write . || others_write ..; then
	guarded=yes
fi

# The partial folder: made with the target's permission bits, so that whoever may write in the target may
# use it too, and sticky when others may write in it, so that none of them may rename or replace another
# writer's folder in it. There, one that is not sticky is no folder the program made: anyone who may write
# in the target could have renamed any folder to its name, a folder of the person's own among them, and it
# is never used or emptied.
shared=
if others_write .; then
	shared=sticky
fi
mode=$(mode_for . "$shared")
if ! mkdir -m "$mode" -- "$MV_PARTIAL" 2>/dev/null && [ ! -e "$MV_PARTIAL" ] && [ ! -L "$MV_PARTIAL" ]; then
	# Nothing stands there and nothing could be made: mkdir says why.
	fail "$(mkdir -m "$mode" -- "$MV_PARTIAL" 2>&1)"
fi
if ! enter "$MV_PARTIAL"; then
	in_the_way "${path%/}/$MV_PARTIAL" "$path" "$MV_PARTIAL"
fi
if [ ! -w . ] || [ ! -x . ]; then
	in_the_way . .. "$MV_PARTIAL"
fi
if [ -n "$shared" ] && [ ! -k . ]; then
	in_the_way . .. "$MV_PARTIAL" "$MV_LOOSE"
fi

# The writer's own folder, writable by this writer alone. One that was already there is used only when it
# is a real folder of this user's: another user's would be theirs to read.
if ! mkdir -m "$(mode_for . alone)" -- "$MV_OWN" 2>/dev/null; then
	if [ ! -e "$MV_OWN" ] && [ ! -L "$MV_OWN" ]; then
		fail "$(mkdir -- "$MV_OWN" 2>&1)"
	fi
	if [ -L "$MV_OWN" ] || [ ! -d "$MV_OWN" ] || ! mine "$MV_OWN"; then
		in_the_way "$MV_OWN" . "$MV_PARTIAL/$MV_OWN"
	fi
fi
# What this computer's ended runs left (a run cut by a power failure) goes before the transfer: its
# temporaries may hold the space the transfer needs.
remove_ended

# rsync's temporary files go in the writer's own folder, held open (descriptor 3) and handed to rsync by it
# (/proc/self/fd/3 on Linux): where anyone else may rename in the target, its name could lead to another
# folder by the time rsync uses it. Without such a way the name is sound only where nobody else may write,
# and elsewhere the run stops.
partial=$(inode_of .)
if ! enter "$MV_OWN" || ! mine .; then
	fail "the folder $MV_PARTIAL/$MV_OWN was replaced as it was prepared; nothing was written"
fi
exec 3<.
own=$(inode_of .)
temporary=
for f in /proc/self/fd/3 /dev/fd/3; do
	if [ "$(inode_of "$f/." 2>/dev/null)" = "$own" ]; then
		temporary=$f
		break
	fi
done
if [ -z "$temporary" ]; then
	[ -z "$guarded" ] || fail "the server has no /proc/self/fd to hand rsync its folder of unfinished copies by, where others may write; nothing was written"
	temporary=$MV_PARTIAL/$MV_OWN
fi
if ! cd -P .. || [ "$(inode_of .)" != "$partial" ]; then
	fail "the folder $MV_PARTIAL was moved as it was prepared; nothing was written"
fi

# rsync starts in the folder it writes, the one this script entered (told by its inode), and writes it as
# ".". The script stays here.
(
	if ! cd -P .. || [ "$(inode_of .)" != "$top" ]; then
		if [ -n "$MV_SNAPSHOTS" ]; then
			fail "the new snapshot folder $t/$made was moved as it was prepared; nothing was written"
		fi
		fail "the folder $t was moved as it was prepared; nothing was written"
	fi
	if [ -n "$guarded" ]; then
		exec rsync --temp-dir="$temporary" --chmod=go-w "$@"
	fi
	exec rsync --temp-dir="$temporary" "$@"
)
status=$?

# After the transfer, in the partial folder entered before it: the writer's own folder goes, and so do the
# folders of this computer's ended writers; after a success everything else of this user's too but the
# folders of writers. The partial folder goes once empty.
remove_own "$MV_OWN" 2>/dev/null
remove_ended
if [ "$status" = 0 ] || [ "$status" = 24 ]; then
	for f in * .[!.]* ..?*; do
		{ [ -e "$f" ] || [ -L "$f" ]; } || continue
		if [ -d "$f" ] && [ ! -L "$f" ]; then
			case $f in
			"$MV_PREFIX"*) continue ;;
			esac
		fi
		remove_own "$f"
	done
fi 2>/dev/null
# Back in the target only when it is the one this script entered; rmdir removes no folder that holds
# anything. The target keeps the time rsync left it, where this user may set it: only a folder's owner may.
if cd -P .. && [ "$(inode_of .)" = "$top" ]; then
	times=
	if mine .; then
		times=$(mktemp) && touch -r . "$times"
	fi
	rmdir -- "$MV_PARTIAL" 2>/dev/null
	if [ -n "$times" ]; then
		touch -r "$times" .
		rm -f -- "$times"
	fi
fi
exit "$status"
