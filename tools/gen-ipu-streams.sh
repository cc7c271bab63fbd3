#!/usr/bin/env bash
# Writes the IPU tests' MPEG video streams (tests/ipu/streams/): four synthetic 32x32 frames
# encoded by mpeg2enc as intra-only pictures, MPEG-1 and MPEG-2 with the options whose decoding
# paths differ, and two streams with P pictures. The tests decode the same streams with mpeg2dec at run time.
set -euo pipefail
out="$(cd "$(dirname "$0")/.." && pwd)/tests/ipu/streams"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"

python3 - "$work/frames.y4m" <<'PY'
import math, sys
w = h = 32
with open(sys.argv[1], 'wb') as f:
    f.write(b'YUV4MPEG2 W32 H32 F25:1 Ip A1:1 C420jpeg\n')
    for n in range(4):
        f.write(b'FRAME\n')
        f.write(bytes(int(128 + 90 * math.sin((x + 2 * n) * 0.4) * math.cos(y * 0.3)) & 255
                      for y in range(h) for x in range(w)))
        f.write(bytes((60 + 4 * x + 3 * y + 5 * n) & 255 for y in range(h // 2) for x in range(w // 2)))
        f.write(bytes((200 - 5 * x + 2 * y) & 255 for y in range(h // 2) for x in range(w // 2)))
PY

encode() {
  local name=$1; shift
  mpeg2enc -v 0 -g 1 -G 1 "$@" -o "$out/$name" < "$work/frames.y4m"
}
# MPEG-1: zig-zag scan, table zero, linear scale, 8-bit DC.
encode mpeg1-intra.m1v -f 0
# MPEG-2: alternate scan, intra table one, non-linear scale, 9-bit DC.
encode mpeg2-intra.m2v -f 3 -b 3000
encode mpeg2-dc10.m2v -f 3 -b 3000 -D 10
encode mpeg2-zigzag.m2v -f 3 -b 3000 --no-altscan-mpeg2
encode mpeg2-fielddct.m2v -f 3 -b 3000 -I 1
encode mpeg2-hires.m2v -f 3 -b 3000 -K hi-res
# P pictures: I P P P, no B pictures (-g/-G after the defaults above take precedence).
encode mpeg1-p.m1v -f 0 -R 0 -g 4 -G 4
encode mpeg2-p.m2v -f 3 -b 3000 -R 0 -g 4 -G 4
