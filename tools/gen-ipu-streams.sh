#!/usr/bin/env bash
# Writes the IPU tests' MPEG video streams (tests/ipu/streams/): four synthetic 32x32 frames
# encoded by mpeg2enc as intra-only pictures, MPEG-1 and MPEG-2 with the options whose decoding
# paths differ, two streams with P pictures, and two 352x288 ones (I then five P pictures) whose
# few hundred macroblocks a picture meet every coded_block_pattern. The tests decode the same
# streams with mpeg2dec at run time.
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

# 352x288: a panning smoothed-noise texture on both luma and chroma with a moving disc, so that
# P macroblocks code scattered subsets of their six blocks.
python3 - "$work/cif.y4m" <<'PY'
import math, random, sys
w, h = 352, 288
random.seed(7)
def texture(cols, rows, amp):
    g = [[random.randint(-amp, amp) for x in range(cols)] for y in range(rows)]
    def at(x, y):
        gx, gy = x / 8.0, y / 8.0
        ix, iy = int(gx), int(gy)
        fx, fy = gx - ix, gy - iy
        a, b, c, d = g[iy][ix], g[iy][ix + 1], g[iy + 1][ix], g[iy + 1][ix + 1]
        return (a * (1 - fx) + b * fx) * (1 - fy) + (c * (1 - fx) + d * fx) * fy
    return at
ty = texture(w // 8 + 20, h // 8 + 20, 40)
tu = texture(w // 16 + 20, h // 16 + 20, 40)
tv = texture(w // 16 + 20, h // 16 + 20, 40)
clip = lambda v: max(0, min(255, int(v)))
with open(sys.argv[1], 'wb') as f:
    f.write(b'YUV4MPEG2 W352 H288 F25:1 Ip A1:1 C420jpeg\n')
    for n in range(6):
        f.write(b'FRAME\n')
        cx, cy = 100 + 9 * n, 140 - 5 * n
        f.write(bytes(clip(255 - 0.5 * v if (x - cx) ** 2 + (y - cy) ** 2 < 900 else v)
                      for y in range(h) for x in range(w)
                      for v in [128 + 60 * math.sin((x + 3 * n) * 0.05) * math.cos((y - 2 * n) * 0.04) + ty(x + 2 * n, y + n)]))
        f.write(bytes(clip(128 + 30 * math.sin((x + n) * 0.1) + tu(x + n, y + (n & 1)))
                      for y in range(h // 2) for x in range(w // 2)))
        f.write(bytes(clip(128 + 30 * math.cos((y - n) * 0.13) + tv(x + (n >> 1), y + n))
                      for y in range(h // 2) for x in range(w // 2)))
PY
encodeCif() {
  local name=$1; shift
  mpeg2enc -v 0 -q 3 -R 0 -g 6 -G 6 "$@" -o "$out/$name" < "$work/cif.y4m"
}
encodeCif mpeg1-p-cif.m1v -f 0
encodeCif mpeg2-p-cif.m2v -f 3 -b 1000
