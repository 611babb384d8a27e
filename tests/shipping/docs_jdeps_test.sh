#!/bin/bash
# The jdeps command docs/packaging.md gives, run as written over an app whose class uses a library jar: it must
# succeed and name the modules the library needs too (commons-lang3 needs java.desktop).
#
# usage: docs_jdeps_test.sh DOC JDK_HOME
set -u
doc=$1 jdk=$2
work=$(mktemp -d /tmp/movra-jdeps-XXXXXX) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
command=$(grep -o '`jdeps [^`]*`' "$doc" | head -1 | tr -d '`')
[ -n "$command" ] || fail "no jdeps command in $doc"
mkdir -p "$work/src/com/acme" "$work/build" "$work/lib"
cat >"$work/src/com/acme/Main.java" <<'JAVA'
package com.acme;
public class Main {
    public static void main(String[] args) {
        System.out.println(org.apache.commons.lang3.StringUtils.capitalize("acme"));
    }
}
JAVA
cp /usr/share/java/commons-lang3.jar "$work/lib/"
"$jdk/bin/javac" -cp "$work/lib/commons-lang3.jar" -d "$work/classes" "$work/src/com/acme/Main.java" &&
    "$jdk/bin/jar" cf "$work/build/acme.jar" -C "$work/classes" . || fail "cannot build the test app"
modules=$(cd "$work" && PATH=$jdk/bin:$PATH eval "$command" 2>&1) || fail "'$command' failed: $modules"
case ",$modules," in *,java.base,*) ;; *) fail "'$command' printed '$modules'" ;; esac
case ",$modules," in *,java.desktop,*) ;; *) fail "'$command' did not look into the library jar: '$modules'" ;; esac
echo "$command: $modules"
