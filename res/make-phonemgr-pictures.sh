#!/usr/bin/env bash
# The phone manager's pictures (res/manmobile/, res/wait/, and the cache's
# fall-back pictures and selection frame under phonemgr/pictures/), in the
# look of the download lists: blue actions, light title strips.
# Called by make-pictures.sh with font and accent set.
set -euo pipefail
cd "$(dirname "$0")"
font=${font:-$(fc-match -f '%{file}' "WenQuanYi Micro Hei")}
blue='#2f80d1' green='#27a36a' grey='#9aa0a8' line='#dfe3e8' accent=${accent:-'#f57b20'}
mkdir -p manmobile wait ../phonemgr/pictures/Cache/backupicon ../phonemgr/pictures/res

# tool <out> <w> <label> <glyph draw>: a four-frame toolbar strip of height 31,
# wide enough for the label and a margin after it.
tool() {
  local out=$1 w=$2 label=$3 glyph=$4 t i bg fg
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg='#f4f6f8'; fg='#33373d' ;; 1) bg='#e3eefa'; fg="$blue" ;; 2) bg="$blue"; fg=white ;; 3) bg='#f4f6f8'; fg="$grey" ;; esac
    convert -size "${w}x31" xc:none -fill "$bg" -stroke "$line" -draw "roundrectangle 1,2 $((w - 2)),29 4,4" \
      -stroke "$fg" -strokewidth 1.5 -fill none -draw "$glyph" -stroke none \
      -font "$font" -pointsize 13 -fill "$fg" -gravity West -annotate +28+0 "$label" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}
tool manmobile/anzhuangbendiyingyong_new.png 124 '安装本地应用' 'line 15,9 15,19 polyline 11,15 15,19 19,15 line 9,22 21,22'
tool manmobile/xiezaiyingyong_new.png 98 '卸载应用' 'rectangle 10,11 20,22 line 8,10 22,10 line 13,8 17,8'
tool manmobile/shuaxin_new.png 64 '刷新' 'arc 9,9 21,21 30,330 polyline 18,8 21,10 19,13'
tool manmobile/shengjisuoxuanyingyong_new.png 124 '升级所选应用' 'line 15,22 15,9 polyline 10,14 15,9 20,14'

# pill <out> <w> <colour> <label>: a rounded row button drawn with alpha over the row's colour.
pill() {
  convert -size "$2x24" xc:none -fill "$3" -draw "roundrectangle 0,0 $(($2 - 1)),23 11,11" \
    -font "$font" -pointsize 12 -fill white -gravity center -annotate +0+0 "$4" -strip "PNG32:$1"
}
pill manmobile/xiezai-active.png 72 '#d9534f' '卸载'
pill manmobile/xiezai-hover.png 72 '#b8403c' '卸载'
pill manmobile/shengji-active.png 60 "$green" '升级'
pill manmobile/shengji-hover.png 60 '#1d8055' '升级'
pill manmobile/hulue-acitve.png 32 "$grey" '忽略'
pill manmobile/hulue-hover.png 32 '#7d838c' '忽略'

# titles <out> <label x>...: the strip above a list, with its column names.
titles() {
  local out=$1; shift
  local args=(-size 863x28 xc:'#f0f3f6' -fill "$line" -draw 'rectangle 0,27 862,27' -font "$font" -pointsize 13 -fill '#5b6068' -gravity NorthWest)
  while [ $# -gt 0 ]; do args+=(-annotate "+$2+6" "$1"); shift 2; done
  convert "${args[@]}" -strip "PNG32:$out"
}
titles manmobile/yingyongguanlibiaoti.png '全选' 30 '应用名称' 120 '版本' 300 '大小' 397 '所在位置' 530 '操作' 752
titles manmobile/kegengxinbiaoti.png '全选' 30 '应用名称' 120 '版本升级' 335 '版本大小' 495 '提速比例' 622 '操作' 745

# Busy indicator: eight dots around a circle, the bright one moving on.
t=$(mktemp -d)
for i in 0 1 2 3 4 5 6 7; do
  args=(-size 48x48 xc:white)
  for j in 0 1 2 3 4 5 6 7; do
    k=$(( (j - i + 8) % 8 ))
    shade=$(( 40 + k * 26 )); [ $shade -gt 235 ] && shade=235
    x=$(awk -v j="$j" 'BEGIN { printf "%.1f", 24 + 16 * sin(j * 3.14159 / 4) }')
    y=$(awk -v j="$j" 'BEGIN { printf "%.1f", 24 - 16 * cos(j * 3.14159 / 4) }')
    color=$(printf '#%02x%02x%02x' $(( 47 + (255 - 47) * k / 8 )) $(( 128 + (255 - 128) * k / 8 )) $(( 209 + (255 - 209) * k / 8 )))
    args+=(-fill "$color" -draw "circle $x,$y $x,$(awk -v y="$y" 'BEGIN { print y + 4 }')")
  done
  convert "${args[@]}" "$t/$i.gif"
done
convert -delay 10 -loop 0 "$t"/[0-7].gif wait/wait.gif
rm -rf "$t"

# Fall-back app icon, missing-picture placeholder and the selection frame.
convert -size 40x40 xc:white -fill '#c9d3de' -draw 'roundrectangle 1,1 38,38 8,8' \
  -fill white -draw 'roundrectangle 12,8 27,31 3,3' -fill '#c9d3de' -draw 'circle 19.5,27 19.5,28.5' \
  -strip PNG32:../phonemgr/pictures/Cache/backupicon/default.png
convert -size 150x150 xc:'#eef1f4' -fill '#d3d9e0' -draw 'polygon 30,115 65,65 90,95 105,80 125,115' \
  -draw 'circle 105,48 105,58' -font "$font" -pointsize 12 -fill '#9aa0a8' -gravity south -annotate +0+12 '正在加载' \
  -quality 90 ../phonemgr/pictures/Cache/backupicon/noDataPic.jpg
convert -size 150x150 xc:none -fill none -stroke "$accent" -strokewidth 4 -draw 'rectangle 2,2 147,147' \
  -stroke none -fill "$accent" -draw 'polygon 110,0 150,0 150,40' \
  -stroke white -strokewidth 2.5 -fill none -draw 'polyline 127,12 134,19 145,6' -strip PNG32:../phonemgr/pictures/res/kuang.png
