#!/bin/sh
# Draws the program's own pictures (icon, button bar, backgrounds) with ImageMagick.
# Run from this folder; the PNG files it writes are kept in the repository.
set -e
F=DejaVu-Sans-Bold
tile() {  # name colour glyph-drawing
  eval convert -size 48x48 xc:none -fill "\"$2\"" -stroke "\"#000078\"" -strokewidth 2 \
    -draw "\"roundrectangle 2,2 45,45 8,8\"" -stroke none -fill white "$3" "bitmaps/$1.png"
}
tile zkico '#0000A0' "-font $F -pointsize 34 -gravity center -annotate +0+0 Q"
tile 101captura '#4A8FE0' "-draw 'rectangle 13,9 35,39' -fill '#4A8FE0' -draw 'line 17,17 31,17' -draw 'line 17,23 31,23' -draw 'line 17,29 27,29'"
tile 102catalogo '#3BA55C' "-draw 'rectangle 11,11 23,37' -draw 'rectangle 25,11 37,37'"
tile 103periodo '#E0A030' "-draw 'rectangle 10,13 38,37' -fill '#E0A030' -draw 'rectangle 13,19 35,34' -fill white -font $F -pointsize 12 -gravity center -annotate +0+4 31"
tile 106camusu '#8A5CC8' "-draw 'circle 24,18 24,11' -draw 'ellipse 24,38 13,10 180,360'"
tile 105camemp '#6D7B8D' "-draw 'rectangle 14,10 34,38' -fill '#6D7B8D' -draw 'rectangle 18,14 22,18' -draw 'rectangle 26,14 30,18' -draw 'rectangle 18,22 22,26' -draw 'rectangle 26,22 30,26' -draw 'rectangle 21,31 27,38'"
tile 104copias '#2F7F9F' "-draw 'rectangle 11,11 37,37' -fill '#2F7F9F' -draw 'rectangle 17,11 31,20' -draw 'rectangle 16,26 32,37'"
tile 108calc '#555555' "-draw 'rectangle 14,9 34,39' -fill '#555555' -draw 'rectangle 17,12 31,18' -draw 'rectangle 17,22 21,25' -draw 'rectangle 23,22 27,25' -draw 'rectangle 29,22 31,25' -draw 'rectangle 17,28 21,31' -draw 'rectangle 23,28 27,31' -draw 'rectangle 29,28 31,31'"
tile 109fin '#C03030' "-draw 'rectangle 12,10 28,38' -fill '#C03030' -draw 'rectangle 15,13 25,35' -fill white -draw 'polygon 26,24 34,18 34,21 40,21 40,27 34,27 34,30'"
tile acept '#2E9E4F' "-strokewidth 5 -stroke white -fill none -draw 'polyline 13,25 21,33 36,15'"
tile salir '#C03030' "-draw 'rectangle 12,10 28,38' -fill '#C03030' -draw 'rectangle 15,13 25,35' -fill white -draw 'polygon 26,24 34,18 34,21 40,21 40,27 34,27 34,30'"
tile printers '#555555' "-draw 'rectangle 16,9 32,19' -draw 'rectangle 9,19 39,33' -fill '#555555' -draw 'rectangle 14,26 34,29' -fill white -draw 'rectangle 16,29 32,39'"
tile entrada '#0000A0' "-draw 'circle 17,24 17,15' -draw 'rectangle 22,22 40,26' -draw 'rectangle 34,26 37,32' -fill '#0000A0' -draw 'circle 17,24 17,20'"
tile fleini '#4A8FE0' "-draw 'rectangle 11,12 15,36' -draw 'polygon 17,24 36,12 36,36'"
tile fleizq '#4A8FE0' "-draw 'polygon 12,24 34,10 34,38'"
tile fleder '#4A8FE0' "-draw 'polygon 36,24 14,10 14,38'"
tile flefin '#4A8FE0' "-draw 'rectangle 33,12 37,36' -draw 'polygon 31,24 12,12 12,36'"
tile fleir '#4A8FE0' "-font $F -pointsize 15 -gravity center -annotate +0+0 'IR'"
logo() {  # name width height
  convert -size "$2x$3" gradient:'#C1DDFF-#FFFFFF' -fill '#000078' -font $F \
    -pointsize $(($2 / 10)) -gravity center -annotate +0-$(($3 / 12)) 'QORDENAn' \
    -pointsize $(($2 / 40)) -annotate +0+$(($3 / 12)) 'SISTEMA CONTABLE' "library/$1.png"
}
logo logo1024 1024 768
logo logo800 800 600
