#!/bin/bash
# Runs a Windows program under Wine and tells what message boxes it showed, read from Wine's relay trace.
#
#   messagebox.sh WINE_RUN PROGRAM [ARGUMENTS...]
#
# Prints three lines per box, in the order shown:
#   text=<the box text>
#   title=<the box title>
#   style=<the style value in decimal>
# and exits with the program's exit code. The program's own standard output goes to standard error, after
# the trace lines are taken out. Wine writes at most about 300 characters of a string into its trace; a longer
# text or title ends in "..." here.
#
# The relay trace is limited by the registry value HKCU\Software\Wine\Debug\RelayInclude of the prefix, which
# every test of the prefix shares: MOVRA_RELAY_INCLUDE sets it (default below, the union of what the launcher's
# end-to-end tests trace, so that tests running at the same time do not take each other's functions away).
set -u
if [ $# -lt 2 ]; then
    echo "usage: messagebox.sh WINE_RUN PROGRAM [ARGUMENTS...]" >&2
    exit 2
fi
wine_run=$1
shift
relay_include=${MOVRA_RELAY_INCLUDE:-user32.MessageBoxW;user32.CreateWindowExW;user32.DestroyWindow}

trace=$(mktemp /tmp/movra-messagebox-XXXXXX)
trap 'rm -f "$trace"' EXIT

"$wine_run" reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d "$relay_include" /f >/dev/null 2>&1 ||
    { echo "messagebox.sh: cannot set RelayInclude" >&2; exit 2; }
WINEDEBUG=+relay "$wine_run" "$@" 1>&2 2>"$trace"
rc=$?

# A traced call reads: Call user32.MessageBoxW(owner,address L"text",address L"title",style) ret=...
# Wine writes a wide string with \\ \" \n \r \t escapes and other characters outside ASCII as \ and four hex
# digits; a null string is a bare address.
perl -CO -ne '
    sub unescape {
        my ($s) = @_;
        $s =~ s/\\(?:([0-9a-fA-F]{4})|(.))/defined $1 ? chr(hex $1) : ($2 eq "n" ? "\n" : $2 eq "r" ? "\r" : $2 eq "t" ? "\t" : $2)/ge;
        return $s;
    }
    my $str = q{(?:[0-9a-f]+ L"((?:[^"\\\\]|\\\\.)*)"(\.\.\.)?|[0-9a-f]+)};
    if (/Call user32\.MessageBoxW\([0-9a-f]+,$str,$str,([0-9a-f]+)\)/) {
        my ($text, $textCut, $title, $titleCut, $style) = ($1, $2, $3, $4, $5);
        print "text=", unescape($text // ""), ($textCut // ""), "\n";
        print "title=", unescape($title // ""), ($titleCut // ""), "\n";
        print "style=", hex($style), "\n";
    }
' "$trace"
grep -v -e '^[0-9a-f]*:Call ' -e '^[0-9a-f]*:Ret ' -e '^[0-9a-f]*:Starting thread proc' -e 'trace:relay' -e 'wine32 is missing' \
    -e 'multiarch needs' -e 'dpkg --add-architecture' -e 'apt-get install wine32' "$trace" >&2
exit $rc
