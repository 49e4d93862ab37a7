#!/usr/bin/env bash
# Builds the lean ICU data package for Windows: only the UTS #46 normalization
# data, under ICU's default entry point name, so ICU finds it with no
# registration call. Installs lib/libicudata_uts46.a into the prefix.
#
#   icu_uts46_data.sh <ICU host build dir> <full ICU data file> <prefix>
set -euo pipefail
host=$1 full=$2 prefix=$3
major=72
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

bin="$host/bin"
export LD_LIBRARY_PATH="$host/lib"

mkdir -p "$work/items"
"$bin/icupkg" -d "$work/items" -x uts46.nrm "$full"
echo uts46.nrm > "$work/list.txt"
"$bin/icupkg" -tl -s "$work/items" -a "$work/list.txt" new "$work/icudt${major}l.dat"
"$bin/genccode" -d "$work" "$work/icudt${major}l.dat"
# genccode names the symbol after the file; ICU looks for the version's name.
sed -i "s/icudt${major}l_dat/icudt${major}_dat/g" "$work/icudt${major}l_dat.c"
x86_64-w64-mingw32-gcc-posix -O2 -c -DU_STATIC_IMPLEMENTATION \
  -I"$prefix/include" "$work/icudt${major}l_dat.c" -o "$work/icudata_uts46.o"
x86_64-w64-mingw32-ar rcs "$prefix/lib/libicudata_uts46.a" "$work/icudata_uts46.o"
