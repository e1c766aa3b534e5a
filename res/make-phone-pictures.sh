#!/usr/bin/env bash
# Draws the pictures of the phone windows: the my-phone panel (res/myphone),
# the APK installer (res/apkinstaller, built into the program as resources)
# and the contacts and messages window (res/contacts). Called by
# make-pictures.sh, which passes the font and the accent colour.
set -euo pipefail
cd "$(dirname "$0")"
font=${font:-$(fc-match -f '%{file}' "WenQuanYi Micro Hei")}
accent=${accent:-'#f57b20'}
white='#ffffff' ink='#33363d' soft='#6b6e75' line='#dfe3e8' panel='#f7f9fb' blue='#2f80d1' green='#27a36a'
export MAGICK_TIME_LIMIT=60
mkdir -p myphone apkinstaller contacts

# strip4 <out> <w> <h> <label> <bg> <fg> <border> [pointsize]: a four-frame
# rounded button strip (normal, hover, pressed, disabled).
strip4() {
  local out=$1 w=$2 h=$3 label=$4 bg=$5 fg=$6 border=$7 size=${8:-13} t i b f
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) b=$bg; f=$fg ;; 1) b=$(convert xc:"$bg" -modulate 112 -format '#%[hex:p{0,0}]' info:); f=$fg ;;
      2) b=$(convert xc:"$bg" -modulate 85 -format '#%[hex:p{0,0}]' info:); f=$fg ;; 3) b='#e4e6ea'; f='#a0a3a9' ;; esac
    convert -size "${w}x${h}" xc:none -fill "$b" -stroke "$border" -strokewidth 1 \
      -draw "roundrectangle 0.5,0.5 $((w - 1)).5,$((h - 1)).5 6,6" -stroke none \
      -font "$font" -pointsize "$size" -fill "$f" -gravity center -annotate +0+0 "$label" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}

# Icons of the tiles' badges (a circle of radius 16 round 28,37): white
# shapes, and cut-outs in the badge's colour (written BADGE).
icon_apps='fill WHITE roundrectangle 19,28 26,35 2,2 roundrectangle 30,28 37,35 2,2 roundrectangle 19,39 26,46 2,2 roundrectangle 30,39 37,46 2,2'
icon_upgrade='fill WHITE polygon 28,25 39,36 32,36 32,48 24,48 24,36 17,36'
icon_online='fill none stroke WHITE stroke-width 2 circle 28,37 28,27 ellipse 28,37 4,10 0,360 line 18,37 38,37 line 20,31 36,31 line 20,43 36,43'
icon_single='fill WHITE roundrectangle 16,31 40,45 6,6 fill BADGE rectangle 20,37 26,39 rectangle 22,35 24,41 circle 33,36 33,34.6 circle 36,40 36,38.6'
icon_gift='fill WHITE rectangle 19,35 37,47 rectangle 17,31 39,35 fill BADGE rectangle 27,31 29,47 fill none stroke WHITE stroke-width 2 ellipse 24,28 4,3 0,360 ellipse 32,28 4,3 0,360'
icon_software='fill WHITE polygon 28,45 36,36 31,36 31,26 25,26 25,36 20,36 rectangle 18,46 38,48'
icon_themes='fill WHITE ellipse 28,37 11,9 0,360 fill BADGE circle 23,34 23,32.4 circle 29,32 29,30.4 circle 34,36 34,34.4 circle 27,42 27,39.6'

# tile <out> <w> <h> <title> <note> <colour> <icon>: a quick-link tile strip
# with a round badge holding its icon, a title and a one-line note.
tile() {
  local out=$1 w=$2 h=$3 title=$4 note=$5 colour=$6 icon=$7 t i bg
  icon=${icon//WHITE/$white}
  icon=${icon//BADGE/$colour}
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg=$white ;; 1) bg='#fff4ea' ;; 2) bg='#ffe2c9' ;; 3) bg='#eeeff1' ;; esac
    # A title without a note stands in the middle of the tile's height.
    local top=$((h / 2 - 20))
    [ -z "$note" ] && top=$((h / 2 - 11))
    convert -size "${w}x${h}" xc:none -fill "$bg" -stroke "$line" -draw "roundrectangle 0.5,0.5 $((w - 2)).5,$((h - 2)).5 8,8" \
      -stroke none -fill "$colour" -draw "circle 28,$((h / 2)) 28,$((h / 2 - 16))" \
      -draw "$icon" -stroke none \
      -font "$font" -pointsize 15 -fill "$ink" -gravity NorthWest -annotate +54+$top "$title" \
      -pointsize 11 -fill "$soft" -annotate +54+$((h / 2 + 4)) "$note" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}

# My-phone panel: a light page with the fact captions, a phone frame with
# its screen area, the default screen, the gauges' track.
# The storage panel lies under the facts panel (280..834, the information
# panel's white top), as wide as it: CMyPhoneDlg::kStoragePanel.
convert -size 990x610 xc:'#f2f3f5' -fill "$white" -stroke "$line" -draw 'roundrectangle 16,12 276,450 10,10' \
  -draw 'roundrectangle 280.5,452.5 834.5,520.5 10,10' \
  -stroke none -font "$font" -pointsize 12 -fill "$soft" -gravity NorthWest -annotate +300+459 '手机内存' \
  -annotate +587+459 '存储卡' -strip PNG32:myphone/wz_phone_bg.png
convert -size 220x408 xc:none -fill '#24272d' -draw 'roundrectangle 0,0 219,407 26,26' \
  -fill '#000000' -draw 'rectangle 10,32 209,361' -fill '#3b3f47' -draw 'roundrectangle 85,14 135,18 2,2' \
  -fill none -stroke '#3b3f47' -strokewidth 2 -draw 'circle 110,384 110,373' -strip PNG32:myphone/wz_phone.png
convert -size 199x328 gradient:'#3a7bd5-#00d2ff' -font "$font" -pointsize 16 -fill "$white" -gravity center \
  -annotate +0-10 '未连接手机' -pointsize 11 -annotate +0+14 '连接后显示手机屏幕' -quality 92 myphone/wz_default_phone.jpg
convert -size 555x442 xc:none -fill "$white" -stroke "$line" -draw 'roundrectangle 0.5,0.5 554.5,210.5 10,10' \
  -stroke none -font "$font" -pointsize 15 -fill "$ink" -gravity NorthWest -annotate +20+16 '手机信息' \
  -fill "$accent" -draw 'rectangle 20,42 60,43' -pointsize 13 -fill "$soft" \
  -annotate +40+86 '型号：' -annotate +40+134 '系统：' -annotate +40+180 'ROOT：' \
  -annotate +290+86 '处理器：' -annotate +290+134 '内存：' -annotate +290+180 '电池：' \
  -pointsize 15 -fill "$ink" -annotate +20+318 '发现更多' -fill "$accent" -draw 'rectangle 20,344 60,345' \
  -strip PNG32:myphone/shoujixinxi_new.png
convert -size 228x10 xc:'#e3e6ea' -strip PNG32:myphone/jindutiaobg_new.png
strip4 myphone/jietu.png 60 30 '截图' "$accent" "$white" '#e06a12'
strip4 myphone/shuaxin.png 60 30 '刷新' "$blue" "$white" '#2a70b8'
tile myphone/yingyongguanli.png 174 75 '应用管理' '查看手机上的应用' "$blue" "$icon_apps"
tile myphone/kegengxinyingyong.png 174 75 '可更新应用' '一键升级到新版本' "$green" "$icon_upgrade"
# The store's cards: three share the width of the two above.
tile myphone/zhaowangyou.png 109 75 '找网游' '' "$accent" "$icon_online"
tile myphone/zhaodanji.png 109 75 '找单机' '' '#8e5bd6' "$icon_single"
tile myphone/zhaolibao.png 109 75 '找礼包' '' '#e0a526' "$icon_gift"
tile myphone/zhaoruanjian.png 104 75 '找软件' '' "$blue" "$icon_software"
tile myphone/zhaozhuti.png 104 75 '找主题' '' "$green" "$icon_themes"

# APK installer: a dark title strip and a light body; white texts go over
# the dark part, so the body is a deep blue. The body holds the package's
# facts, a status line of up to two lines and the install button.
convert -size 380x216 gradient:'#25467a-#1b3157' -fill '#16264a' -draw 'rectangle 0,0 379,31' \
  -fill "$accent" -draw 'roundrectangle 8,8 24,24 3,3' -font "$font" -pointsize 13 -fill "$white" \
  -gravity NorthWest -annotate +32+7 '安装应用' -fill '#ffffff22' -draw 'roundrectangle 26,46 94,114 8,8' \
  -strip PNG32:apkinstaller/background.png
t=$(mktemp -d)
for i in 0 1 2 3; do
  case $i in 0) bg='none' ;; 1) bg='#e04343' ;; 2) bg='#b83232' ;; 3) bg='none' ;; esac
  convert -size 32x32 "xc:$bg" -stroke "$white" -strokewidth 1.6 -draw 'line 11,11 21,21 line 21,11 11,21' "$t/$i.png"
done
convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip PNG32:apkinstaller/close.png
rm -rf "$t"
strip4 apkinstaller/install.png 152 46 '安装到手机' "$accent" "$white" '#e06a12' 16

# Contacts and messages window.
convert -size 850x588 xc:"$white" -fill '#23262c' -draw 'rectangle 0,0 849,36' \
  -fill "$panel" -draw 'rectangle 0,37 210,587' -fill "$line" -draw 'rectangle 210,37 210,587' \
  -fill '#f0f3f6' -draw 'rectangle 0,37 849,62' -font "$font" -pointsize 12 -fill "$soft" -gravity NorthWest \
  -annotate +10+42 '列表' -strip PNG32:contacts/vq_mp_bg.png
convert -size 120x20 xc:none -fill "$accent" -draw 'roundrectangle 0,2 15,17 3,3' -font "$font" -pointsize 12 \
  -fill "$white" -gravity NorthWest -annotate +20+1 '联系人和短信' -strip PNG32:contacts/vq_mp_icon_frame.png
convert contacts/vq_mp_icon_frame.png contacts/vq_mp_icon_frame.png contacts/vq_mp_icon_frame.png \
  contacts/vq_mp_icon_frame.png +append -strip PNG32:contacts/vq_mp_icon.png
rm contacts/vq_mp_icon_frame.png
# caption <out> <w> <glyph> <hover>: a caption button strip on the dark bar.
caption() {
  local t i bg
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg='none' ;; 1) bg=$4 ;; 2) bg=$4 ;; 3) bg='none' ;; esac
    convert -size "$2x26" "xc:$bg" -stroke "$white" -strokewidth 1.4 -fill none -draw "$3" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$1"
  rm -rf "$t"
}
caption contacts/vq_mp_minsize.png 25 'line 8,14 17,14' '#3c4049'
caption contacts/vq_mp_close.png 29 'line 10,9 19,18 line 19,9 10,18' '#e04343'
# tab <out> <label>: a tab strip; the pressed frame is the selected tab.
tab() {
  local t i bg fg
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg='#23262c'; fg='#c8cad0' ;; 1) bg='#3c4049'; fg=$white ;; 2) bg=$accent; fg=$white ;; 3) bg='#23262c'; fg=$soft ;; esac
    convert -size 184x29 xc:none -fill "$bg" -draw 'roundrectangle 0,0 183,40 6,6' -font "$font" -pointsize 14 \
      -fill "$fg" -gravity center -annotate +0+0 "$2" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$1"
  rm -rf "$t"
}
tab contacts/lianxiren.png '联系人'
tab contacts/duanxinxi.png '短信'
convert -size 78x77 xc:white -fill '#dfe6ee' -draw 'roundrectangle 0,0 77,76 10,10' \
  -fill '#a9b6c4' -draw 'circle 39,30 39,14' -draw 'ellipse 39,72 26,20 180,360' -strip PNG32:contacts/datouxiang.png
convert -size 30x30 xc:white -fill '#dfe6ee' -draw 'circle 15,15 15,1' \
  -fill '#a9b6c4' -draw 'circle 15,12 15,6' -draw 'ellipse 15,27 10,8 180,360' -strip PNG32:contacts/xiaotouxiang.png
convert -size 300x60 xc:none -fill '#f0f2f5' -stroke '#d6dae0' -draw 'roundrectangle 8,2 297,57 10,10' \
  -stroke none -strip PNG32:contacts/vq_mp_isay.png
convert -size 300x60 xc:none -fill '#cfe8ff' -stroke '#a9cff2' -draw 'roundrectangle 2,2 291,57 10,10' \
  -stroke none -strip PNG32:contacts/vq_mp_yousay.png
echo "phone pictures written"
