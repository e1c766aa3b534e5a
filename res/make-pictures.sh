#!/usr/bin/env bash
# Draws the main program's pictures (res/<area>/*.png and the program icon)
# with ImageMagick. The results are committed; run this again after changing
# a colour or a label. Look: dark navigation column, light hover, orange
# pressed state, greyed disabled state.
#   bash res/make-pictures.sh
set -euo pipefail
cd "$(dirname "$0")"
font=$(fc-match -f '%{file}' "WenQuanYi Micro Hei")
column='#2e3138' account='#363940' avatar_bg='#3d4047' topbar='#23262c' content='#f2f3f5'
hover='#3c4049' accent='#f57b20' text='#c8cad0' dim='#6b6e75' white='#ffffff'
export MAGICK_TIME_LIMIT=60

# frame <w> <h> <bg> <fg> <label> <accentbar 0|1> <out>: one frame of a navigation strip.
frame() {
  local w=$1 h=$2 bg=$3 fg=$4 label=$5 bar=$6 out=$7
  local args=(-size "${w}x${h}" "xc:$bg")
  [ "$bar" = 1 ] && args+=(-fill "$accent" -draw "rectangle 0,0 3,$((h - 1))")
  args+=(-fill "$fg" -draw "circle 30,$((h / 2)) 33,$((h / 2))")
  args+=(-font "$font" -pointsize 14 -fill "$fg" -gravity West -annotate +46+0 "$label")
  convert "${args[@]}" "$out"
}

# strip <out> <w> <h> <label> <normal bg>: four frames side by side.
strip() {
  local out=$1 w=$2 h=$3 label=$4 bg=${5:-$column} t
  t=$(mktemp -d)
  frame "$w" "$h" "$bg" "$text" "$label" 0 "$t/0.png"
  frame "$w" "$h" "$hover" "$white" "$label" 1 "$t/1.png"
  frame "$w" "$h" "$accent" "$white" "$label" 0 "$t/2.png"
  frame "$w" "$h" "$bg" "$dim" "$label" 0 "$t/3.png"
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}

# header <out> <label>: a section title of the column (a picture, not a button).
header() {
  convert -size 160x39 "xc:$column" -fill '#26292f' -draw 'rectangle 0,0 159,0' \
    -font "$font" -pointsize 12 -fill "$dim" -gravity West -annotate +16+0 "$1" -strip "PNG32:$2"
}

# caption <out> <glyph draw> <hover bg> <pressed bg>: a 32x31 caption button strip.
caption() {
  local out=$1 glyph=$2 hov=$3 prs=$4 t i bg fg
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg='none'; fg="$text" ;; 1) bg=$hov; fg=$white ;; 2) bg=$prs; fg=$white ;; 3) bg='none'; fg=$dim ;; esac
    convert -size 32x31 "xc:$bg" -stroke "$fg" -strokewidth 1.6 -fill none -draw "$glyph" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}

mkdir -p main login myphone

# Window background: account corner, column, top bar with the product name, content area.
convert -size 1024x715 "xc:$content" \
  -fill "$column" -draw 'rectangle 0,0 161,714' \
  -fill "$account" -draw 'rectangle 0,0 161,77' \
  -fill "$avatar_bg" -draw 'rectangle 10,15 59,64' \
  -fill "$topbar" -draw 'rectangle 162,0 1023,38' \
  -fill '#1f2126' -draw 'rectangle 160,0 161,714' \
  -fill "$accent" -draw 'roundrectangle 176,9 196,29 4,4' \
  -font "$font" -pointsize 13 -fill "$white" -gravity NorthWest -annotate +181+10 'T' \
  -pointsize 14 -annotate +206+9 'tesselar手游助手' \
  -fill '#25282e' -draw 'rectangle 0,684 161,714' \
  -strip PNG32:main/bodybg_new.png

header '我的电脑' main/wodediannao.png
header '个人中心' main/gerenzhongxin.png
header '我的手机' main/note9008.png

strip main/remenjingxuan.png 160 32 '热门精选'
strip main/tengxunyouxi.png 160 32 '腾讯游戏'
strip main/wangluoyouxi.png 160 32 '网络游戏'
strip main/danjiyouxi.png 160 32 '单机游戏'
strip main/chanyongruanjian.png 160 32 '常用软件'
strip main/youxilibaopng.png 160 39 '游戏礼包'
strip main/wodeyouxi.png 160 32 '我的游戏'
strip main/wodelibao.png 160 32 '我的礼包'
strip main/yingyongguanli.png 160 32 '应用管理'
strip main/kegengxinyingyong.png 160 32 '可更新应用'
strip main/jinruxiazaiguanli.png 161 30 '进入下载管理' '#25282e'

caption main/wz_close_button_new.png 'line 11,10 21,20 line 21,10 11,20' '#e04343' '#b83232'
caption main/wz_min_button_new.png 'line 10,16 22,16' "$hover" "$accent"
caption main/wz_help_button_new.png 'line 10,11 22,11 line 10,16 22,16 line 10,21 22,21' "$hover" "$accent"

# Not logged in: a grey head and shoulders on the avatar square.
convert -size 50x50 "xc:$avatar_bg" -fill '#8a8e97' -draw 'circle 25,19 25,28' \
  -draw 'ellipse 25,46 16,12 180,360' -strip PNG32:login/weidenglu.png
# Avatar mask: the column colour outside a circle, clear inside.
convert -size 50x50 "xc:$account" -fill none -draw 'matte 25,25 floodfill' \
  \( -size 50x50 xc:black -fill white -draw 'circle 24.5,24.5 24.5,0' \) \
  -alpha off -compose CopyOpacity -composite -channel A -negate +channel -strip PNG32:login/zhegai.png

# Program icon: an orange rounded square with a white "T".
t=$(mktemp -d)
convert -size 256x256 xc:none -fill "$accent" -draw 'roundrectangle 8,8 247,247 48,48' \
  -font "$font" -pointsize 190 -fill "$white" -gravity center -annotate +0+6 'T' "$t/icon.png"
convert "$t/icon.png" -define icon:auto-resize=256,48,32,16 main/korvessa.ico
rm -rf "$t"
font=$font accent=$accent bash make-store-pictures.sh
echo "pictures written under $(pwd)"
