#!/usr/bin/env bash
# Draws the downloader skin's pictures (images/...) and its icon with
# ImageMagick. The results are committed; run this again after changing a
# colour or a label:   bash installer/skin/make-pictures.sh
# Look: a blue window with a rounded frame (magenta outside is the key
# colour, left out when the window is shown), white texts, orange buttons.
set -euo pipefail
cd "$(dirname "$0")/images"
font=$(fc-match -f '%{file}' "WenQuanYi Micro Hei")
key='#ff00ff' blue='#2b6cb8' dark='#1d4f8c' light='#4a8ad4' orange='#f57b20' white='#ffffff'
export MAGICK_TIME_LIMIT=60
mkdir -p MainFrame Common/Button Common/Menu Common/Probar

# Frame: 30 x 30, cut into nine 10 x 10 parts; rounded corners over the key
# colour, drawn without anti-aliasing: a pixel blended with the key colour
# would show as a fringe around the corners.
convert -size 30x30 "xc:$key" +antialias -fill "$blue" -draw 'roundrectangle 0,0 29,29 5,5' \
  -strip PNG32:MainFrame/BG.png

# Banner under the title: a darker band with the product's mark; the "3" form
# leaves the name to the window's texts (it names the game instead).
banner() {
  local out=$1 label=$2
  local args=(-size 504x145 "xc:$blue" -fill "$dark" -draw 'roundrectangle 0,0 503,144 8,8'
              -fill "$light" -draw 'circle 70,86 70,40' -fill "$white" -draw 'polygon 52,70 70,52 88,70 80,70 80,110 60,110 60,70')
  [ -n "$label" ] && args+=(-font "$font" -pointsize 34 -fill "$white" -gravity NorthWest -annotate +140+52 "$label"
                            -pointsize 16 -fill '#cfe0f5' -annotate +142+100 '安卓模拟器 · 客户端下载')
  convert "${args[@]}" -strip "PNG32:$out"
}
banner MainFrame/前景.png '云栖鹿'
banner MainFrame/前景2.png '云栖鹿模拟器'
banner MainFrame/前景3.png ''

# caption <out> <glyph draw>: three frames (normal, over, down) of 26 x 22.
caption() {
  local out=$1 glyph=$2 t i bg
  t=$(mktemp -d)
  for i in 0 1 2; do
    case $i in 0) bg='none' ;; 1) bg="$light" ;; 2) bg="$dark" ;; esac
    convert -size 26x22 "xc:$bg" -stroke "$white" -strokewidth 1.6 -fill none -draw "$glyph" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}
caption Common/Button/btn_min.png 'line 8,12 18,12'
caption Common/Button/btn_close.png 'line 8,6 18,16 line 18,6 8,16'

# button <out> <w> <h> <label> <pointsize> <normal> <over> <down>: four frames
# (normal, over, down, disabled) of a rounded labelled button.
button() {
  local out=$1 w=$2 h=$3 label=$4 size=$5 t i bg fg
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg=$6 fg=$white ;; 1) bg=$7 fg=$white ;; 2) bg=$8 fg=$white ;; 3) bg='#9aa4b0' fg='#e4e8ec' ;; esac
    convert -size "${w}x${h}" "xc:$blue" -fill "$bg" -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) 5,5" \
      -font "$font" -pointsize "$size" -fill "$fg" -gravity center -annotate +0+0 "$label" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}
button Common/Button/开始下载.png 100 34 '开始下载' 15 "$orange" '#ff9340' '#d9650f'
button Common/Button/暂停.png 100 34 '暂停' 15 "$orange" '#ff9340' '#d9650f'
button Common/Button/继续.png 100 34 '继续' 15 "$orange" '#ff9340' '#d9650f'
button Common/Button/安装.png 100 34 '安装' 15 '#2fa84f' '#44c065' '#23863e'
button Common/Button/关闭.png 100 34 '关闭' 15 "$light" '#6aa3e2' "$dark"
button Common/Button/更改.png 56 22 '更改' 12 "$light" '#6aa3e2' "$dark"
button Common/Button/官方网站.png 80 22 '官方网站' 12 "$blue" "$light" "$dark"

# Progress bar: the empty track and the full bar, stretched by the window.
convert -size 460x15 "xc:$blue" -fill "$dark" -draw 'roundrectangle 0,0 459,14 7,7' -strip PNG32:Common/Probar/pro_empty.png
convert -size 460x15 "xc:$blue" -fill "$orange" -draw 'roundrectangle 0,0 459,14 7,7' -strip PNG32:Common/Probar/pro_full.png

# Menu frame pieces and backgrounds.
for part in 左上 左 左下 右上 右 右下 上 下; do convert -size 2x2 xc:'#9bc8f4' BMP3:"Common/Menu/$part.bmp"; done
convert -size 4x24 xc:'#e6f2fe' -strip PNG32:Common/Menu/背景.png
convert -size 4x24 xc:'#3e95de' BMP3:Common/Menu/选中背景.bmp

# Icon: the mark on a blue rounded square.
t=$(mktemp -d)
convert -size 256x256 xc:none -fill "$blue" -draw 'roundrectangle 8,8 247,247 40,40' \
  -fill "$white" -draw 'polygon 70,128 128,70 186,128 160,128 160,196 96,196 96,128' "$t/icon.png"
convert "$t/icon.png" -define icon:auto-resize=48,32,16 ../icon.ico
rm -rf "$t"
