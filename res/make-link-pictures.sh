#!/usr/bin/env bash
# The phone link's pictures: the connection guide (res/guider/), the link
# progress dialog (res/link/), the assistant installer (res/psuite/) and the
# WiFi stand-in for a screen capture (res/myphone/). Run by hand after a change:
#   bash res/make-link-pictures.sh
set -euo pipefail
cd "$(dirname "$0")"
font=$(fc-match -f '%{file}' "WenQuanYi Micro Hei")
accent='#f57b20' topbar='#23262c' white='#ffffff' ink='#4a4e56' faint='#b4b8bf' light='#f2f3f5' green='#32967a'
export MAGICK_TIME_LIMIT=60
mkdir -p guider link psuite myphone

# strip <out> <w> <h> <label> <bg normal> <bg hover> <bg pressed> <fg>: four frames.
strip() {
  local out=$1 w=$2 h=$3 label=$4 t i bg
  t=$(mktemp -d)
  for i in 0 1 2 3; do
    case $i in 0) bg=$5 ;; 1) bg=$6 ;; 2) bg=$7 ;; 3) bg='#e4e6ea' ;; esac
    convert -size "${w}x${h}" xc:none -fill "$bg" -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) 4,4" \
      -font "$font" -pointsize 14 -fill "$8" -gravity center -annotate +0+0 "$label" "$t/$i.png"
  done
  convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip "PNG32:$out"
  rm -rf "$t"
}

# Connection guide: 680 x 440, title bar, white page, tab bar at the foot.
convert -size 680x440 "xc:$white" -fill "$topbar" -draw 'rectangle 0,0 679,54' \
  -font "$font" -pointsize 16 -fill "$white" -gravity NorthWest -annotate +20+16 '手机连接向导' \
  -fill '#e9ecef' -draw 'rectangle 0,381 679,439' -strip PNG32:guider/lianjiebeijing.png
# The USB page: the steps, then a phone linked by its cable to a computer.
# The third step names the button under it: the guide writes it at 78.
convert -size 680x326 "xc:$white" -font "$font" -pointsize 15 -fill "$ink" -gravity North \
  -annotate +0+22 '1. 用数据线把手机连接到电脑' -annotate +0+50 '2. 在手机上打开USB调试，并允许这台电脑调试' \
  -gravity NorthWest \
  -fill '#24272d' -draw 'roundrectangle 212,114 266,210 9,9' \
  -fill '#3a7bd5' -draw 'rectangle 217,128 261,190' -fill '#3b3f47' -draw 'roundrectangle 229,119 249,122 1,1' \
  -fill none -stroke '#3b3f47' -strokewidth 2 -draw 'circle 239,200 239,196' -stroke none \
  -fill '#5a5e66' -draw 'rectangle 234,210 244,216' \
  -fill none -stroke '#7a7e87' -strokewidth 3 -draw 'bezier 239,216 239,242 290,242 308,195' -stroke none \
  -fill '#5a5e66' -draw 'rectangle 306,191 320,199' -fill '#c8ccd2' -draw 'rectangle 320,193 326,197' \
  -fill '#2e3138' -draw 'roundrectangle 342,120 448,188 6,6' -fill '#dfe6ee' -draw 'rectangle 348,126 442,182' \
  -fill '#2e3138' -draw 'polygon 332,190 458,190 468,200 322,200' \
  -fill "$accent" -draw 'polygon 292,146 310,155 292,164' -draw 'rectangle 280,152 293,158' \
  -strip PNG32:guider/usblianjiebeijing.png
convert -size 350x30 "xc:$white" -font "$font" -pointsize 14 -fill "$ink" -gravity center \
  -annotate +0+0 '用手机助手扫描下方二维码，通过WiFi连接' -strip PNG32:guider/wifilianjietixing.png
strip guider/lijilianjie.png 100 50 '立即连接' "$accent" '#ff9442' '#d9651a' "$white"
# The two tabs share the foot strip evenly.
strip guider/usblianjie.png 340 59 '通过USB连接' '#e9ecef' '#dde1e6' "$accent" "$ink"
strip guider/wuxianlianjie.png 340 59 '通过WiFi连接' '#e9ecef' '#dde1e6' "$accent" "$ink"
# The guide's close button: a cross drawn as lines, the size of the caption buttons.
t=$(mktemp -d)
for i in 0 1 2 3; do
  case $i in 0) bg='none' ;; 1) bg='#e04343' ;; 2) bg='#b83232' ;; 3) bg='none' ;; esac
  convert -size 36x36 "xc:$bg" -stroke "$white" -strokewidth 2 -draw 'line 12,12 24,24 line 24,12 12,24' "$t/$i.png"
done
convert "$t/0.png" "$t/1.png" "$t/2.png" "$t/3.png" +append -strip PNG32:guider/xiangdaoguanbi.png
rm -rf "$t"

# Link progress: 600 x 110 with a bar track; the bar itself; the hide button.
convert -size 600x110 "xc:$topbar" -font "$font" -pointsize 15 -fill "$white" -gravity NorthWest \
  -annotate +20+38 '正在连接手机，请稍候……' -fill '#3c4049' -draw 'roundrectangle 125,75 475,85 5,5' \
  -strip PNG32:link/vq_link_bg.png
convert -size 346x10 "xc:$accent" -strip PNG32:link/jindu100.png
strip link/yincang.png 20 20 '–' "$topbar" '#3c4049' "$accent" "$white"

# Assistant installer: 710 x 500, the bar at (57, 448).
convert -size 710x500 "xc:$light" -fill "$topbar" -draw 'rectangle 0,0 709,54' \
  -font "$font" -pointsize 16 -fill "$white" -gravity NorthWest -annotate +20+16 '安装手机助手' \
  -font "$font" -pointsize 15 -fill "$ink" -annotate +57+150 '手机上还没有手机助手，正在为您下载并安装……' \
  -fill '#dde1e6' -draw 'rectangle 57,448 507,457' -strip PNG32:psuite/wz_down_psuite_bg.png
convert -size 450x10 "xc:$green" -strip PNG32:psuite/vq_blue_progress.png
strip psuite/quxiao.png 50 25 '取消' '#7a7e87' '#8a8e97' '#6b6e75' "$white"
strip psuite/chongshi.png 50 25 '重试' "$accent" '#ff9442' '#d9651a' "$white"
strip psuite/wz_download_close.png 25 25 '×' "$topbar" '#e04343' '#b83232' "$white"

# The picture that stands in for a screen capture over WiFi.
convert -size 199x328 "xc:#2e3138" -font "$font" -pointsize 16 -fill "$white" -gravity center \
  -annotate +0+0 'WiFi已连接' -strip PNG32:myphone/wz_wifi_default_phone.png
