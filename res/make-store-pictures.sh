#!/usr/bin/env bash
# The store pages' pictures (res/html/, res/manmobile/): the button strips of
# the page dialogs, the search field's pictures and the category pictures.
# Run by make-pictures.sh (it sets font and the colours).
set -euo pipefail
cd "$(dirname "$0")"
font=${font:-$(fc-match -f '%{file}' "WenQuanYi Micro Hei")}
accent=${accent:-'#f57b20'}
page_bg='#f2f3f5' strip_bg='#e9ecef' strip_line='#d6dade' ink='#4a4e56' faint='#b4b8bf' hover_bg='#dde1e6'
mkdir -p html manmobile

# Page background: the 42-pixel button strip above the page area.
convert -size 1024x637 "xc:$page_bg" -fill "$strip_bg" -draw 'rectangle 0,0 1023,41' \
  -fill "$strip_line" -draw 'rectangle 0,41 1023,41' -strip PNG32:manmobile/bodyconbg.png

# glyph_strip <out> <w> <h> <draw> [gray]: a four-frame strip of a drawn glyph.
glyph_strip() {
  local out=$1 w=$2 h=$3 glyph=$4 gray=${5:-0} t i bg fg
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg=none; fg=$ink ;; 1) bg=$hover_bg; fg=$ink ;; 2) bg=$hover_bg; fg=$accent ;; 3) bg=none; fg=$faint ;; esac
    [ "$gray" = 1 ] && { bg=none; fg=$faint; }
    convert -size "${w}x${h}" "xc:$bg" -stroke "$fg" -strokewidth 2 -fill none -draw "$glyph" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}

# label_strip <out> <w> <h> <label>: a text button; pressed and active show the accent bar.
label_strip() {
  local out=$1 w=$2 h=$3 label=$4 t i bg fg bar
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    bar=0
    case $i in 0) bg=none; fg=$ink ;; 1) bg=$hover_bg; fg=$ink ;; 2) bg='#ffffff'; fg=$accent; bar=1 ;; 3) bg=none; fg=$faint ;; esac
    local args=(-size "${w}x${h}" "xc:$bg")
    [ "$bar" = 1 ] && args+=(-fill "$accent" -draw "rectangle 0,$((h - 3)) $((w - 1)),$((h - 1))")
    args+=(-font "$font" -pointsize 13 -fill "$fg" -gravity center -annotate +0+0 "$label")
    convert "${args[@]}" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}

back='line 21,12 13,20 line 13,20 21,28'
front='line 15,12 23,20 line 23,20 15,28'
glyph_strip html/back.png 36 40 "$back"
glyph_strip html/front.png 36 40 "$front"
glyph_strip html/back_gray.png 36 40 "$back" 1
glyph_strip html/front_gray.png 36 40 "$front" 1
glyph_strip html/refresh.png 36 40 'arc 11,13 25,27 -60,250 line 24,11 24,16 line 24,16 19,16'
label_strip html/shouye.png 60 41 '首页'
label_strip html/zhuanti.png 60 41 '专题'
label_strip html/tempall.png 60 41 '全部'
label_strip html/fahaodating.png 88 41 '发号大厅'
label_strip html/kahaodaquan.png 88 41 '卡号大全'

# Search: the magnifier as a button strip and as the clickable picture; the separator.
magnifier='circle 24,15 24,21 line 28,20 33,25'
glyph_strip html/search.png 52 33 "$magnifier"
convert -size 52x33 "xc:$accent" -stroke '#ffffff' -strokewidth 2 -fill none -draw "$magnifier" \
  -strip PNG32:html/search_pic.png
# The separator continues the tab strip up to the search field's frame: its
# colour, the line and the white bar along its foot.
convert -size 6x33 'xc:#edf0f1' -fill "$strip_line" -draw 'rectangle 0,29 5,29' -fill '#ffffff' \
  -draw 'rectangle 0,30 5,32' -strip PNG32:html/baise.png

# category_pictures <out> <label>...: one 62x26 picture per label, side by side.
category_pictures() {
  local out=$1 t n=0 label
  shift
  t=$(mktemp -d)
  for label in "$@"; do
    convert -size 62x26 xc:none -fill '#ffffff' -stroke "$strip_line" -draw 'roundrectangle 1,1 60,24 5,5' \
      -stroke none -font "$font" -pointsize 12 -fill "$ink" -gravity center -annotate +0+0 "$label" \
      "$t/$(printf %02d $n).png"
    n=$((n + 1))
  done
  convert "$t"/*.png +append -strip "PNG32:$out"
  rm -rf "$t"
}
category_pictures html/online_types.png 休闲 模拟 策略 养成 回合 即时 全部 角色
category_pictures html/single_types.png 模拟经营 其他游戏 赛车竞速 格斗拳击 策略战旗 音乐节拍 冒险解谜 棋牌卡片 \
  运动跑酷 体育运动 角色扮演 飞行对战 益智休闲 射击战争 全部游戏 娱乐养成

# The page host's tab strip: tab images (16x16, on the strip and on the
# selected tab), system images (14x14 on magenta, which is transparent) and
# the hand cursor over the tabs. Windows resources, so BMP3 and CUR.
mkdir -p tabs
tab_glyphs=('polygon 8,1 10,6 15,6 11,9 13,14 8,11 3,14 5,9 1,6 6,6'
            'line 8,2 8,11 line 4,8 8,12 line 12,8 8,12 line 3,14 13,14'
            'roundrectangle 4,1 12,14 2,2 line 7,12 9,12'
            'rectangle 2,6 14,14 line 8,6 8,14 line 1,4 15,4 line 8,4 5,1 line 8,4 11,1')
# tab_images <out> <background> <ink>: the glyphs side by side.
tab_images() {
  local out=$1 bg=$2 fg=$3 t n=0 glyph
  t=$(mktemp -d)
  for glyph in "${tab_glyphs[@]}"; do
    convert -size 16x16 "xc:$bg" -stroke "$fg" -strokewidth 1.5 -fill none -draw "$glyph" "$t/$n.png"
    n=$((n + 1))
  done
  convert "$t"/[0-9].png +append -type TrueColor BMP3:"$out"
  rm -rf "$t"
}
tab_images tabs/tab_images.bmp '#edf0f1' "$ink"
tab_images tabs/tab_images_selected.bmp '#ffffff' "$accent"
t=$(mktemp -d)
n=0
for glyph in 'line 3,3 10,10 line 10,3 3,10' 'polygon 3,5 10,5 6,9' 'polygon 9,3 9,10 5,6' 'polygon 5,3 5,10 9,6'; do
  convert -size 14x14 'xc:#ff00ff' -stroke "$ink" -fill "$ink" -strokewidth 1 +antialias -draw "$glyph" "$t/$n.png"
  n=$((n + 1))
done
convert "$t"/[0-9].png +append -type TrueColor BMP3:tabs/tab_system.bmp
# The hand: drawn by ImageMagick, packed as a 32-bit cursor with its hot spot on the finger tip.
convert -size 32x32 xc:none -fill white -stroke black -strokewidth 1 +antialias \
  -draw 'polygon 7,10 7,2 8,1 10,1 11,2 11,10 13,9 15,10 17,10 19,11 21,12 22,14 22,20 20,24 10,24 6,19 3,15 3,13 5,12 7,14' \
  -flip "$t/hand.bgra.png"
convert "$t/hand.bgra.png" -depth 8 BGRA:"$t/hand.raw"
python3 - "$t/hand.raw" tabs/hand.cur <<'PY'
import struct, sys
pixels = open(sys.argv[1], 'rb').read()            # 32 rows from the bottom, BGRA
mask = b''.join(bytes(4) for _ in range(32))        # every pixel from the colour's alpha
header = struct.pack('<IiiHHIIiiII', 40, 32, 64, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
image = header + pixels + mask
entry = struct.pack('<BBBBHHII', 32, 32, 0, 0, 8, 1, len(image), 6 + 16)
open(sys.argv[2], 'wb').write(struct.pack('<HHH', 0, 2, 1) + entry + image)
PY
rm -rf "$t"
