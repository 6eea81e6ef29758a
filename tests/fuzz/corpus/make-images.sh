#!/usr/bin/env bash
# Makes the seeds of the image file targets with ImageMagick (Debian's imagemagick, version 6):
# image_bmp, image_gif, image_tiff and image_pict, each a few small files of its format. Run it in
# any folder; the files are checked in. Inputs that fuzzing found are kept beside them.
set -euo pipefail
cd "$(dirname "$0")"
IM=/usr/bin/convert
mkdir -p image_bmp image_gif image_tiff image_pict
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
$IM -size 9x6 xc: -sparse-color bilinear '0,0 red 8,0 lime 0,5 blue 8,5 white' -depth 8 "PNG24:$tmp/base.png"
$IM -size 5x4 xc:none -fill 'rgba(0,0,255,0.5)' -draw 'rectangle 1,1 3,2' -depth 8 "PNG32:$tmp/alpha.png"

$IM "$tmp/base.png" -type TrueColor -strip BMP3:image_bmp/seed-rgb24
$IM "$tmp/base.png" -colors 20 -type palette -strip BMP3:image_bmp/seed-pal8
$IM "$tmp/base.png" -colors 20 -type palette -compress RLE -strip BMP3:image_bmp/seed-rle8
$IM "$tmp/base.png" -colors 2 -type palette -strip BMP3:image_bmp/seed-pal1
$IM "$tmp/alpha.png" -strip BMP:image_bmp/seed-alpha32
$IM "$tmp/base.png" -define bmp:format=bmp2 -strip BMP2:image_bmp/seed-core

$IM "$tmp/base.png" -colors 16 -strip GIF:image_gif/seed-one
$IM "$tmp/base.png" -colors 16 -interlace GIF -strip GIF:image_gif/seed-interlaced
$IM -size 6x4 xc:red \( -size 3x2 xc:blue -set page +1+1 \) -set dispose Background -loop 0 -strip \
  GIF:image_gif/seed-frames
$IM "$tmp/alpha.png" -strip GIF:image_gif/seed-transparent

$IM "$tmp/base.png" -depth 8 -compress lzw -strip TIFF:image_tiff/seed-lzw
$IM "$tmp/base.png" -colorspace Gray -depth 8 -compress none -strip TIFF:image_tiff/seed-grey
$IM "$tmp/base.png" -colors 8 -type palette -strip TIFF:image_tiff/seed-palette
$IM "$tmp/alpha.png" -depth 8 -compress zip -strip TIFF:image_tiff/seed-alpha
$IM -size 4x3 xc:red \( -size 2x2 xc:gray50 -colorspace Gray \) -depth 8 -strip TIFF:image_tiff/seed-pages

$IM "$tmp/base.png" -type TrueColor -strip PICT:image_pict/seed-direct
$IM "$tmp/base.png" -colors 8 -type palette -strip PICT:image_pict/seed-indexed
$IM "$tmp/alpha.png" -strip PICT:image_pict/seed-alpha
