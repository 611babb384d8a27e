#!/bin/bash
# The packer's end-to-end cases again, on Debian 12's Node.js 18 (the oldest Node the packer supports), and the
# engines every npm package of the build asks for, checked against that Node. On Debian 12 that is the node on
# the path, taken as it is. Where the path has another Node, Debian's nodejs and libnode108 are fetched once by
# apt-get into CACHE (in the build folder), unpacked there and put first on the path; where they cannot be had
# the test is skipped (exit 77), saying why.
#
# usage: packer_node18.sh CACHE SOURCE_DIR "CASE..." E2E_ARGS...
set -u
cache=$1 source=$2 cases=$3
shift 3
fail() { echo "FAIL: $*" >&2; exit 1; }
# The semver that npm ci checks engines with: npm's own copy, or Debian's (a global module of Debian's node).
semver=$(node -e '
    const npm = process.argv[1];
    try { console.log(require.resolve("semver", { paths: [npm, `${npm}/node_modules`] })); }
    catch { console.log(require.resolve("semver")); }' \
    "$(dirname "$(dirname "$(readlink -f "$(command -v npm)")")")") || fail "no semver beside npm"
if ! node --version 2>/dev/null | grep -q '^v18\.'; then
    root=$cache/root
    if [ ! -x "$root/usr/bin/node" ]; then
        version=$(apt-cache madison nodejs 2>/dev/null | awk '$3 ~ /^18\./ { print $3; exit }')
        [ -n "$version" ] || { echo "SKIP: apt knows no nodejs 18 (Debian 12's)"; exit 77; }
        rm -rf "$cache" && mkdir -p "$cache/debs" && chmod 777 "$cache/debs"
        (cd "$cache/debs" && apt-get download -q "nodejs=$version" "libnode108=$version" node-acorn \
            node-cjs-module-lexer node-undici >"$cache/download.txt" 2>&1) ||
            { echo "SKIP: apt-get download of nodejs $version failed: $(tail -3 "$cache/download.txt")"; exit 77; }
        for deb in "$cache"/debs/*.deb; do dpkg-deb -x "$deb" "$root" || fail "cannot unpack $deb"; done
    fi
    # That node finds libnode.so.108 in the system's library folder and loads some of its own modules (acorn,
    # undici, cjs-module-lexer) from /usr/share/nodejs: here both are the unpacked ones, the latter bound over
    # /usr/share/nodejs in a mount namespace of the node process alone.
    mkdir -p "$cache/bin"
    cat >"$cache/bin/node" <<SH
#!/bin/sh
exec unshare -m --propagation private sh -c 'mount --bind "\$0/usr/share/nodejs" /usr/share/nodejs &&
    LD_LIBRARY_PATH="\$0/usr/lib/x86_64-linux-gnu" exec "\$0/usr/bin/node" "\$@"' "$root" "\$@"
SH
    chmod +x "$cache/bin/node"
    export PATH=$cache/bin:$PATH
fi
node_version=$(node --version) || fail "Debian's node does not start"
case $node_version in v18.*) ;; *) fail "node on the path is $node_version, not 18" ;; esac
echo "node $node_version: $(command -v node)"

# What npm ci checks of each package's engines field (with npm's own semver), against this Node.
node - "$semver" "$source/packer" "$source/third_party" <<'JS' || fail "an npm package asks for another Node"
const [semverPath, ...folders] = process.argv.slice(2);
const semver = require(semverPath);
const fs = require('fs');
let bad = 0;
for (const folder of folders) {
    const lock = JSON.parse(fs.readFileSync(`${folder}/package-lock.json`, 'utf8'));
    const own = JSON.parse(fs.readFileSync(`${folder}/package.json`, 'utf8'));
    const entries = Object.entries(lock.packages).concat([[`${folder}/package.json`, own]]);
    for (const [name, entry] of entries) {
        const wanted = entry.engines && entry.engines.node;
        if (wanted && !semver.satisfies(process.version, wanted, { includePrerelease: true })) {
            console.log(`${folder}: ${name || 'package'} asks for node ${wanted}, this is ${process.version}`);
            bad = 1;
        }
    }
}
process.exit(bad);
JS

for case_name in $cases; do
    bash "$source/tests/launcher/packaging/e2e_packaging.sh" "$case_name" "$@" || fail "$case_name on $node_version"
    echo "$case_name passes on node $node_version"
done
exit 0
