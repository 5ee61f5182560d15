#!/usr/bin/env bash
# Fuzzes the Core Audio Format reader with libFuzzer for SECONDS (default 60).
# Builds fuzz/caf_reader_fuzz.cpp with Platform/AudioFile.cpp straight through
# clang++ into build-fuzz/, installing clang when the machine lacks it. The corpus
# in build-fuzz/corpus grows from run to run; crashes land in build-fuzz/artifacts.
# Exit status: 0 clean, nonzero when the fuzzer found a fault or the build failed.
set -euo pipefail

seconds=${1:-60}
case $seconds in '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-fuzz
mkdir -p "$out/corpus" "$out/seeds" "$out/artifacts"

find_clang() {
  for cxx in clang++ clang++-14 clang++-15 clang++-16; do
    if command -v "$cxx" >/dev/null 2>&1 &&
       echo 'extern "C" int LLVMFuzzerTestOneInput(const char*, unsigned long) { return 0; }' |
         "$cxx" -x c++ -fsanitize=fuzzer - -o "$out/.probe" >/dev/null 2>&1; then
      echo "$cxx"
      return 0
    fi
  done
  return 1
}

if ! cxx=$(find_clang); then
  echo "fuzz-caf: installing clang and its libFuzzer runtime" >&2
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev >/dev/null
  cxx=$(find_clang) || { echo "fuzz-caf: clang with -fsanitize=fuzzer is not usable" >&2; exit 1; }
fi
rm -f "$out/.probe"

bin=$out/caf_reader_fuzz
"$cxx" -std=c++17 -g -O1 -fno-omit-frame-pointer -Wall -Wextra \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" "$root/fuzz/caf_reader_fuzz.cpp" "$root/Platform/AudioFile.cpp" -o "$bin"

# Seeds: well-formed files of each layout and a few damaged ones.
perl - "$out/seeds" <<'PERL'
use strict;
my $dir = shift;
sub chunk { my ($type, $body, $size) = @_; pack("a4 q>", $type, defined $size ? $size : length $body) . $body }
sub desc { my ($rate, $fmt, $flags, $bpp, $fpp, $ch, $bits) = @_; chunk("desc", pack("d> a4 N N N N N", $rate, $fmt, $flags, $bpp, $fpp, $ch, $bits)) }
sub data { my ($bytes, $size) = @_; chunk("data", pack("N", 0) . $bytes, $size) }
my $head = pack("a4 n n", "caff", 1, 0);
my $pcm = pack("s<*", map { int(8000 * sin($_ / 5)) } 0 .. 63);
my %seeds = (
  "mono16le"  => $head . desc(44100, "lpcm", 2, 2, 1, 1, 16) . data($pcm),
  "stereo16be" => $head . desc(22050, "lpcm", 0, 4, 1, 2, 16) . data($pcm),
  "mono8"     => $head . desc(8000, "lpcm", 0, 1, 1, 1, 8) . data(substr($pcm, 0, 64)),
  "24bit3ch"  => $head . desc(48000, "lpcm", 2, 9, 1, 3, 24) . data(substr($pcm, 0, 126)),
  "float"     => $head . desc(44100, "lpcm", 3, 4, 1, 1, 32) . data($pcm),
  "toend"     => $head . desc(44100, "lpcm", 2, 2, 1, 1, 16) . chunk("free", "\0" x 8) . data($pcm, -1),
  "compressed" => $head . desc(44100, "aac ", 2, 0, 1024, 2, 0) . chunk("pakt", "\0" x 24) . data($pcm),
  "nodata"    => $head . desc(44100, "lpcm", 2, 2, 1, 1, 16),
  "pastend"   => $head . desc(44100, "lpcm", 2, 2, 1, 1, 16) . data($pcm, 1 << 40),
  "truncated" => substr($head . desc(44100, "lpcm", 2, 2, 1, 1, 16) . data($pcm), 0, 30),
);
for my $name (keys %seeds) {
  open(my $f, ">:raw", "$dir/$name.caf") or die "$dir/$name.caf: $!";
  print $f $seeds{$name};
  close $f;
}
PERL

cat > "$out/caf.dict" <<'DICT'
"caff"
"desc"
"data"
"lpcm"
"free"
"\x00\x01\x00\x00"
"\xff\xff\xff\xff\xff\xff\xff\xff"
"\x00\x00\x00\x00\x00\x00\x00\x20"
"@\xe5\x88\x80\x00\x00\x00\x00"
DICT

echo "fuzz-caf: running $bin for $seconds s" >&2
"$bin" -max_total_time="$seconds" -max_len=4096 -rss_limit_mb=1024 -malloc_limit_mb=64 \
  -timeout=10 -print_final_stats=1 -dict="$out/caf.dict" -artifact_prefix="$out/artifacts/" \
  "$out/corpus" "$out/seeds"
