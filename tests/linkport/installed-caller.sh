#!/usr/bin/env bash
# Installs linkport's part of a build into a staging folder, builds a C caller from nothing but
# the installed pkg-config file and runs it on the simulated bridge board.
#   installed-caller.sh <build folder> <C compiler> <caller.c> <work folder> [compiler flags...]
# CMAKE_COMMAND names the build's cmake; without it the one on PATH runs.
set -euo pipefail
build=$1 cc=$2 caller=$3 work=$4
cmake=${CMAKE_COMMAND:-cmake}
shift 4
rm -rf "$work"
stage=$work/stage
mkdir -p "$stage"
# Only linkport's install rules: the script CMake writes for its folder.
DESTDIR=$stage "$cmake" -P "$build/linkport/cmake_install.cmake" >/dev/null
pc=$(find "$stage" -name linkport.pc -path '*/pkgconfig/*')
[ -n "$pc" ] || { echo "installed-caller: no linkport.pc was installed" >&2; exit 1; }
# The file names its prefix relative to itself: no sysroot is needed.
export PKG_CONFIG_LIBDIR=${pc%/*}
flags=$(pkg-config --cflags --libs linkport)
echo "pkg-config --cflags --libs linkport: $flags"
# shellcheck disable=SC2086 # the flags are words
"$cc" "$@" -o "$work/caller" "$caller" $flags
libdir=$(pkg-config --variable=libdir linkport)
case $libdir in "$stage"/*) ;; *) libdir=$stage$libdir ;; esac
LD_LIBRARY_PATH=$libdir QM58X_SIMULATED_KIT=bridge "$work/caller"
