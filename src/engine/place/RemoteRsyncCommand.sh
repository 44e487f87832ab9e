# shellcheck shell=sh
# Starts rsync on a server, in the folder a run writes, with rsync's partial folder ready, and tidies that
# folder after it, as the program does on a drive (PartialFolder). POSIX sh: the servers' shells are dash,
# bash and busybox sh.
#
#   sh -c "<settings><this script>" sh TARGET [rsync's server arguments]
#
# TARGET is the folder rsync writes (relative to the login's folder, or absolute), or with MV_SNAPSHOTS the
# folder of the versions, in which the script makes the new snapshot that rsync writes as its target ".".
# The program (RemoteRsyncCommand) sets before it:
#   MV_PARTIAL      the partial folder's name
#   MV_PREFIX       how the name of every writer's own folder in it starts
#   MV_OWN          this writer's own folder, where rsync writes its temporary files
#   MV_COMPUTER     how the names of this computer's writers' folders start
#   MV_BOOT         how the names of this boot's writers' folders start
#   MV_NAMESPACE    the writer's PID namespace, empty when not known
#   MV_RUNNING      the processes that run in that namespace, each between blanks
#   MV_SNAPSHOTS    the names the new snapshot may take, the first free one wins; empty without versions
#   MV_SAID, MV_STATUS, MV_LINK, MV_FOLDER, MV_FILE, MV_PIPE, MV_SPECIAL, MV_KEPT, MV_FREE
#                   the words and the exit status that say what stands in the way (in_the_way)
#
# Another user who may write where the run writes may swap anything there for a link, or for a folder of
# theirs, at any moment. So every folder is entered once, with `cd -P`, and taken only when `pwd -P` says it
# is the one that was named (no link was followed); the script then works in "." and never looks that name
# up again. rsync itself starts in a subshell, so the script stays in the partial folder it checked.

t=$1
shift
# Where rsync resolves the target it is given, unless the target is a new snapshot.
start=$(pwd)

# The owner of $1 itself, never of what a link there points to: by name with no option, by number with -n.
owner_of() {
	# shellcheck disable=SC2012 # one entry, named: its third word is its owner, whatever its name
	ls "-ld${2#-}" -- "$1" | awk '{ print $3 }'
}

# Says what stands at the absolute path $1 (named $2 inside the target), whose it is, and whether this user
# may remove it, and stops before rsync.
in_the_way() {
	if [ -L "$1" ]; then
		kind=$MV_LINK
	elif [ -d "$1" ]; then
		kind=$MV_FOLDER
	elif [ -f "$1" ]; then
		kind=$MV_FILE
	elif [ -p "$1" ]; then
		kind=$MV_PIPE
	else
		kind=$MV_SPECIAL
	fi
	owner=$(owner_of "$1")
	holder=$(owner_of "${1%/*}")
	me=$(id -un)
	kept=$MV_FREE
	if [ -k "${1%/*}" ] && [ "$owner" != "$me" ] && [ "$holder" != "$me" ] && [ "$(id -u)" != 0 ]; then
		kept=$MV_KEPT
	fi
	target=
	if [ "$kind" = "$MV_LINK" ]; then
		target=" $(readlink -- "$1")"
	fi
	printf 'rsync: %s %s %s %s %s %s%s\n' "$MV_SAID" "$kind" "$2" "$owner" "$holder" "$kept" "$target" >&2
	exit "$MV_STATUS"
}

# Whether this user owns the folder we are in.
own_here() {
	[ "$(owner_of . -n)" = "$(id -u)" ]
}

# Whether anyone but the owner may write in the folder we are in.
others_write_here() {
	[ -n "$(find . -prune \( -perm -020 -o -perm -002 \) -print)" ]
}

# The permission bits of the folder $1 (no set-id or sticky bit), in octal; with $2, without the group's
# and others' right to write.
bits_of() {
	# shellcheck disable=SC2012 # one entry, named: its first word is its mode
	ls -ldn -- "$1" | awk -v alone="$2" '{
		n = 0
		for (i = 2; i <= 10; i++) {
			c = substr($1, i, 1)
			n = n * 2 + (c != "-" && c != "S" && c != "T" && !(alone != "" && (i == 6 || i == 9)))
		}
		printf "%o", n
	}'
}

# Enters $1, a folder in the folder we are in, only when it is a real folder: `cd -P` would follow a link,
# which `pwd -P` then shows. Fails, in the folder it was in or in what it entered, otherwise.
enter() {
	here=$(pwd -P)
	cd -P -- "$1" 2>/dev/null && [ "$(pwd -P)" = "${here%/}/$1" ]
}

# Removes from the folder we are in (the partial folder) the folders of this computer's writers known to
# have ended: of its earlier boots, and of this boot in this namespace whose process no longer runs.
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
		rm -rf -- "./$f"
	done 2>/dev/null
}

# The folder rsync writes: a new snapshot in the folder of the versions, made here with the first free
# name (mkdir makes a folder only where none is, so a run never writes into a snapshot it did not make),
# else the target, made when missing.
if [ -n "$MV_SNAPSHOTS" ]; then
	cd -P -- "$t" || exit 12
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
		echo "rsync: no new snapshot folder could be made in $t: $first to $last are all taken, or the folder cannot be written" >&2
		exit 12
	fi
	if ! enter "$made" || ! own_here; then
		echo "rsync: the new snapshot folder $t/$made was replaced by something else as it was made; nothing was written" >&2
		exit 12
	fi
else
	mkdir -p -- "$t" 2>/dev/null
	cd -P -- "$t" || exit 12
fi
top=$(pwd -P)

# The partial folder: made with the target's permission bits, so that whoever may write in the target may
# use it too, and sticky when others may write in it, so that none of them may rename or replace another
# writer's folder in it.
mode=$(bits_of .)
if others_write_here; then
	mode=1$mode
fi
if ! mkdir -m "$mode" -- "$MV_PARTIAL" 2>/dev/null && [ ! -e "$MV_PARTIAL" ] && [ ! -L "$MV_PARTIAL" ]; then
	# Nothing stands there and nothing could be made: mkdir says why.
	mkdir -m "$mode" -- "$MV_PARTIAL"
	exit 12
fi
if ! enter "$MV_PARTIAL" || [ ! -w . ] || [ ! -x . ]; then
	in_the_way "${top%/}/$MV_PARTIAL" "$MV_PARTIAL"
fi
partial=$(pwd -P)
# One an earlier version of the program made without the sticky bit.
if own_here && others_write_here && [ ! -k . ]; then
	chmod +t . 2>/dev/null
fi

# The writer's own folder, writable by this writer alone. One that was already there is used only when it
# is a real folder of this user's: another user's would be theirs to read.
if ! mkdir -m "$(bits_of . alone)" -- "$MV_OWN" 2>/dev/null; then
	if [ ! -e "$MV_OWN" ] && [ ! -L "$MV_OWN" ]; then
		mkdir -- "$MV_OWN"
		exit 12
	fi
	if [ -L "$MV_OWN" ] || [ ! -d "$MV_OWN" ] \
		|| { [ "$(owner_of "$MV_OWN" -n)" != "$(id -u)" ] && [ "$(id -u)" != 0 ]; }; then
		in_the_way "$partial/$MV_OWN" "$MV_PARTIAL/$MV_OWN"
	fi
fi
# What this computer's ended runs left (a run cut by a power failure) goes before the transfer: its
# temporaries may hold the space the transfer needs.
remove_ended

# rsync starts where it resolves its target: in the snapshot, the folder this one is in, or in the login's
# folder. The script stays here.
(
	if [ -n "$MV_SNAPSHOTS" ]; then
		cd -P .. && [ "$(pwd -P)" = "$top" ] || exit 12
	else
		cd -- "$start" || exit 12
	fi
	exec rsync "$@"
)
status=$?

# After the transfer, in the partial folder entered before it: the writer's own folder goes, and so do the
# folders of this computer's ended writers; after a success everything else too but the folders of other
# writers. The partial folder goes once empty, and the target keeps the times rsync left it.
times=$(mktemp) && touch -r .. "$times"
rm -rf -- "./$MV_OWN"
remove_ended
if [ "$status" = 0 ] || [ "$status" = 24 ]; then
	for f in * .[!.]* ..?*; do
		{ [ -e "$f" ] || [ -L "$f" ]; } || continue
		if [ -d "$f" ] && [ ! -L "$f" ]; then
			case $f in
			"$MV_PREFIX"*) continue ;;
			esac
		fi
		rm -rf -- "./$f"
	done
fi 2>/dev/null
# Back in the target only when it is the one this script entered; rmdir removes no folder that holds anything.
if cd -P .. && [ "$(pwd -P)" = "$top" ]; then
	rmdir -- "$MV_PARTIAL" 2>/dev/null
	[ -n "$times" ] && touch -r "$times" .
fi
[ -n "$times" ] && rm -f -- "$times"
exit "$status"
