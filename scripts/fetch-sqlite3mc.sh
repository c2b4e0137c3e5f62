#!/usr/bin/env bash
# Fetches the pinned SQLite3MultipleCiphers amalgamation from the npm registry, checks the package against
# its published integrity hash, and extracts sqlite3.c / sqlite3.h into the folder given as $1.
set -euo pipefail
dest=${1:?usage: fetch-sqlite3mc.sh DEST}
pkg=better-sqlite3-multiple-ciphers
version=12.11.1
integrity="sha512-pG72+3VkUipnmYx4LwQqoOXNG2CJ1HlmDrlvqgr7xQHgsE+cz5rAZEiaJHnUKTHaGfGifggA/C0Sv9qZlUrfow=="
stamp="$dest/.stamp-$version"
[ -f "$stamp" ] && [ -f "$dest/sqlite3.c" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "$pkg@$version" >/dev/null)
tarball="$work/$pkg-$version.tgz"
actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w0)"
if [ "$actual" != "$integrity" ]; then
  echo "fetch-sqlite3mc: integrity mismatch for $pkg@$version" >&2
  echo "  expected $integrity" >&2
  echo "  got      $actual" >&2
  exit 1
fi
mkdir -p "$dest"
tar -xzf "$tarball" -C "$work" package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h package/deps/sqlite3/sqlite3ext.h
cp "$work"/package/deps/sqlite3/sqlite3*.[ch] "$dest"/
touch "$stamp"
echo "fetch-sqlite3mc: $pkg@$version verified and extracted to $dest"
