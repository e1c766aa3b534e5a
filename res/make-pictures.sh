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

# header <label> <out> [h]: a section title of the column (a picture, not a
# button), 39 rows high unless h says less (the label stays where it is).
header() {
  local h=${3:-39}
  convert -size "160x$h" "xc:$column" -fill '#26292f' -draw 'rectangle 0,0 159,0' \
    -font "$font" -pointsize 12 -fill "$dim" -gravity West -annotate "+16+$(((39 - h) / 2))" "$1" -strip "PNG32:$2"
}

# headerstrip <out> <label> <h>: a section title that is also an item (the
# phone section): its normal frame is the header's top h rows, its lit frame
# that of the navigation items, the label where the header has it.
headerstrip() {
  local out=$1 label=$2 h=$3 t i bg fg bar
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg=$column; fg=$dim; bar=0 ;; 1) bg=$hover; fg=$white; bar=1 ;; 2) bg=$accent; fg=$white; bar=0 ;; 3) bg=$column; fg=$dim; bar=0 ;; esac
    local args=(-size "160x$h" "xc:$bg" -fill '#26292f' -draw 'rectangle 0,0 159,0')
    [ "$bar" = 1 ] && args+=(-fill "$accent" -draw "rectangle 0,1 3,$((h - 1))")
    args+=(-font "$font" -pointsize 12 -fill "$fg" -gravity West -annotate "+16+$(((39 - h) / 2))" "$label")
    convert "${args[@]}" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}

# caption <out> <glyph draw> <hover bg> <pressed bg> [size]: a caption button strip (32x31).
caption() {
  local out=$1 glyph=$2 hov=$3 prs=$4 size=${5:-32x31} t i bg fg
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg='none'; fg="$text" ;; 1) bg=$hov; fg=$white ;; 2) bg=$prs; fg=$white ;; 3) bg='none'; fg=$dim ;; esac
    convert -size "$size" "xc:$bg" -stroke "$fg" -strokewidth 1.6 -fill none -draw "$glyph" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}

mkdir -p main login myphone setting close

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
header '我的手机' main/note9008.png 33   # ends where the first phone item begins
headerstrip main/wodeshouji.png '我的手机' 33

strip main/remenjingxuan.png 160 32 '热门精选'
strip main/tengxunyouxi.png 160 32 '腾讯游戏'
strip main/wangluoyouxi.png 160 32 '网络游戏'
strip main/danjiyouxi.png 160 32 '单机游戏'
strip main/chanyongruanjian.png 160 32 '常用软件'
strip main/youxilibaopng.png 160 32 '游戏礼包'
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

# button <out> <w> <h> <label> <fg> <border> <normal> <hover> <pressed>: a rounded
# push button strip (the fourth frame greyed).
button() {
  local out=$1 w=$2 h=$3 label=$4 fg=$5 border=$6 t i bg color
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg=$7; color=$fg ;; 1) bg=$8; color=$fg ;; 2) bg=$9; color=$fg ;; 3) bg='#e4e6ea'; color='#a0a3a9' ;; esac
    convert -size "${w}x${h}" xc:none -fill "$bg" -stroke "$border" -strokewidth 1 \
      -draw "roundrectangle 0.5,0.5 $((w - 1)).5,$((h - 1)).5 4,4" -stroke none \
      -font "$font" -pointsize 13 -fill "$color" -gravity center -annotate +0+0 "$label" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}

# Settings dialog: a dark title bar, white rows with hairlines between the
# groups, and a light footer band around the buttons (as much room above
# the first row as below the last).
convert -size 561x361 "xc:$white" \
  -fill "$topbar" -draw 'rectangle 0,0 560,37' \
  -fill "$accent" -draw 'roundrectangle 14,10 32,28 4,4' \
  -stroke "$white" -strokewidth 1.6 -fill none -draw 'circle 23,19 23,23' -stroke none \
  -font "$font" -pointsize 14 -fill "$white" -gravity NorthWest -annotate +42+9 '系统设置' \
  -fill '#eceef1' -draw 'rectangle 40,117 520,117' -draw 'rectangle 40,165 520,165' -draw 'rectangle 40,213 520,213' \
  -fill '#f5f6f8' -draw 'rectangle 1,293 559,359' -fill '#e2e4e8' -draw 'rectangle 1,293 559,293' \
  -fill none -stroke '#c9ccd2' -strokewidth 1 -draw 'rectangle 0,0 560,360' \
  -strip PNG32:setting/xitongshezhibg.png
button setting/quedingtuichu.png 80 25 '确定' "$white" '#e06a12' "$accent" '#ff9540' '#d9661a'
button setting/quxiaotuichu.png 80 25 '取消' '#4a4d55' '#c9ccd2' "$white" "$content" '#e4e6ea'
caption setting/wz_setting_close.png 'line 10,10 20,20 line 20,10 10,20' '#e04343' '#b83232' 30x30

# Close reminder: title bar, question, the band of the "do not ask again" box
# (its label is a control, so that it ticks the box).
convert -size 400x200 "xc:$white" \
  -fill "$topbar" -draw 'rectangle 0,0 399,35' \
  -font "$font" -pointsize 14 -fill "$white" -gravity NorthWest -annotate +14+9 '关闭提示' \
  -pointsize 14 -fill '#33363d' -annotate +40+56 '您点击了关闭按钮，您希望：' \
  -fill '#e4e5e8' -draw 'rectangle 0,160 399,199' \
  -strip PNG32:close/vq_close_remind_bg.png
button close/quedingtuichu.png 65 25 '确定' "$white" '#e06a12' "$accent" '#ff9442' '#d9651a'
button close/quxiaotuichu.png 65 25 '取消' "$white" '#7a7e87' '#8a8e97' '#a0a4ac' '#6b6e75'

# Download lists: row buttons (drawn on white, which the lists leave out),
# toolbar strips, title strips with the column names, the page background.
blue='#2f80d1' green='#27a36a' red='#d9534f' grey='#9aa0a8' line='#dfe3e8'
mkdir -p download manmobile
# icon <out> <bg> <glyph draw>: a 24x24 round icon button.
icon() {
  convert -size 24x24 xc:white -fill "$2" -draw 'circle 11.5,11.5 11.5,1' \
    -fill white -stroke white -strokewidth 1 -draw "$3" -strip "PNG32:$1"
}
icon download/wz_kaishilink_new.png "$blue" 'polygon 9,7 9,16 17,11.5'
icon download/wz_kaishihover_new.png '#5aa0e6' 'polygon 9,7 9,16 17,11.5'
icon download/wz_zantinglink_new.png "$blue" 'rectangle 8,7 10,16 rectangle 13,7 15,16'
icon download/wz_delete_file_new.png "$grey" 'line 8,8 15,15 line 15,8 8,15'
icon download/wz_open_folder_new.png '#e0a526' 'rectangle 6,9 17,15 rectangle 6,7 10,9'
# pill <out> <colour> <label>: a 72x24 labelled row button.
pill() {
  convert -size 72x24 xc:white -fill "$2" -draw 'roundrectangle 0,0 71,23 11,11' \
    -font "$font" -pointsize 12 -fill white -gravity center -annotate +0+0 "$3" -strip "PNG32:$1"
}
pill download/anzhuang.png "$green" '安装'
pill download/chongxinanzhuang.png "$blue" '重新安装'
pill download/shibaichongzhuang.png "$red" '失败重装'
pill download/anzhuangzhong.png "$grey" '安装中…'
pill download/shiwan.png "$accent" '试玩'
# tool <out> <label>: a four-frame 66x40 toolbar strip.
tool() {
  local t i bg fg
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg='#f4f6f8'; fg='#33373d' ;; 1) bg='#e3eefa'; fg="$blue" ;; 2) bg="$blue"; fg=white ;; 3) bg='#f4f6f8'; fg="$grey" ;; esac
    convert -size 66x40 xc:none -fill "$bg" -stroke "$line" -draw 'roundrectangle 3,5 62,34 4,4' \
      -stroke none -font "$font" -pointsize 14 -fill "$fg" -gravity center -annotate +0+0 "$2" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$1"
  rm -rf "$t"
}
tool download/kaishi.png '开始'
tool download/zanting.png '暂停'
tool download/shanchu.png '删除'
# titles <out> <label x>...: the strip above a list, with its column names.
titles() {
  local out=$1; shift
  local args=(-size 863x28 xc:'#f0f3f6' -fill "$line" -draw 'rectangle 0,27 862,27' -font "$font" -pointsize 13 -fill '#5b6068' -gravity NorthWest)
  while [ $# -gt 0 ]; do args+=(-annotate "+$2+6" "$1"); shift 2; done
  convert "${args[@]}" -strip "PNG32:$out"
}
# Each heading stands over its column's values: at the left of a left-aligned
# column (names, the finished list's versions), centred over the others.
titles download/zhengzaixiazaibiaoti.png '全选' 30 '名称' 118 '版本' 298 '大小' 410 '进度' 580 '操作' 775
titles download/yiwanchengbiaoti.png '全选' 30 '名称' 118 '版本' 316 '大小' 503 '删除' 585 '目录' 618 '操作' 737
convert -size 40x40 xc:white -fill '#c9d3de' -draw 'roundrectangle 1,1 38,38 8,8' \
  -fill white -draw 'rectangle 12,10 27,30' -fill '#c9d3de' -draw 'rectangle 15,13 24,15' -strip PNG32:download/default_icon.png
convert -size 994x614 xc:white -fill '#f7f9fb' -draw 'rectangle 0,0 993,43' -fill "$line" -draw 'rectangle 0,43 993,43' \
  -strip PNG32:manmobile/guanlibeijing.png

# Login dialog: a blue card, the title band above, the two fields with their
# labels, the link buttons beside the fields and the orange log-in button.
sky='#33b5e5' band='#28aada' field='#27a3d1'
convert -size 421x341 "xc:$sky" \
  -fill "$band" -draw 'rectangle 0,0 420,114' \
  -fill "$field" -draw 'roundrectangle 42,139 315,172 4,4' -draw 'roundrectangle 42,188 315,221 4,4' \
  -fill '#5cc3ea' -draw 'rectangle 89,145 89,166' -draw 'rectangle 89,194 89,215' \
  -fill none -stroke '#1f93bf' -strokewidth 1 -draw 'rectangle 0,0 420,340' \
  -strip PNG32:login/denglu_bg.png
convert -size 29x14 "xc:$band" -font "$font" -pointsize 11 -fill "$white" -gravity center -annotate +0+0 '登录' \
  -strip PNG32:login/denglu.png
convert -size 71x79 "xc:$band" -fill "$accent" -draw 'roundrectangle 10,2 60,52 10,10' \
  -font "$font" -pointsize 38 -fill "$white" -gravity North -annotate +0+4 'T' \
  -pointsize 12 -annotate +0+58 'tesselar' -strip PNG32:login/logo.png
convert -size 34x13 "xc:$field" -font "$font" -pointsize 11 -fill "$white" -gravity center -annotate +0+0 '账号' \
  -strip PNG32:login/zhanghao.png
convert -size 34x13 "xc:$field" -font "$font" -pointsize 11 -fill "$white" -gravity center -annotate +0+0 '密码' \
  -strip PNG32:login/mima.png
caption login/close.png 'line 11,11 21,21 line 21,11 11,21' '#e04343' '#b83232' 32x32
button login/denglu_zczh.png 71 36 '注册账号' "$white" '#ffffff' "$field" '#46bde8' '#1f93bf'
button login/denglu_zhmm.png 71 36 '找回密码' "$white" '#ffffff' "$field" '#46bde8' '#1f93bf'
button login/denglu_btn.png 122 42 '登  录' "$white" '#e06a12' "$accent" '#ff9540' '#d9661a'
# Emulator install dialog: a blue panel under a darker title bar, a screen
# with a play sign on the left; the texts and the bar are controls.
emu='#28a5d3'
convert -size 678x233 "xc:$emu" \
  -fill '#1f8fbd' -draw 'rectangle 0,0 677,31' \
  -font "$font" -pointsize 14 -fill "$white" -gravity NorthWest -annotate +14+7 '安装安卓模拟器' \
  -fill none -stroke "$white" -strokewidth 4 -draw 'roundrectangle 42,64 152,150 10,10' \
  -stroke none -fill "$white" -draw 'rectangle 90,150 104,166' -draw 'roundrectangle 66,166 128,172 3,3' \
  -draw 'polygon 86,88 86,126 118,107' \
  -pointsize 11 -fill '#bfe6f5' -gravity SouthEast -annotate +14+10 'tesselar手游助手 · 安卓模拟器' \
  -strip PNG32:emu_Install.png
# (Its close button is the login dialog's; the my-games page's install button
# is the phone manager's.)

# Program icon: an orange rounded square with a white "T".
t=$(mktemp -d)
convert -size 256x256 xc:none -fill "$accent" -draw 'roundrectangle 8,8 247,247 48,48' \
  -font "$font" -pointsize 190 -fill "$white" -gravity center -annotate +0+6 'T' "$t/icon.png"
convert "$t/icon.png" -define icon:auto-resize=256,48,32,16 main/korvessa.ico
rm -rf "$t"
font=$font accent=$accent bash make-store-pictures.sh
font=$font accent=$accent bash make-phonemgr-pictures.sh
font=$font accent=$accent bash make-phone-pictures.sh
echo "pictures written under $(pwd)"
