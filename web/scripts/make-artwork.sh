#!/bin/sh
# Renders the product artwork from the SVG sources in scripts/artwork: the logo and logo mark in a
# light and a dark variant (WebP, three times their 2rem display height), the favicon, the touch icon
# and the icon sprite. Needs rsvg-convert, cwebp and ImageMagick (Debian: librsvg2-bin, webp, imagemagick).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
web=$(dirname "$here")
art="$here/artwork"
assets="$web/src/ui/assets"
public="$web/public"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$assets" "$public"

for name in logo-light logo-dark mark-light mark-dark; do
  rsvg-convert -h 96 "$art/$name.svg" -o "$tmp/$name.png"
  cwebp -quiet -lossless -exact "$tmp/$name.png" -o "$assets/$name.webp"
done

rsvg-convert -w 64 -h 64 "$art/mark-light.svg" -o "$tmp/favicon.png"
convert "$tmp/favicon.png" -strip "PNG32:$public/favicon.png"

# The touch icon is square and opaque: the platform rounds its corners itself.
sed 's/rx="15"/rx="0"/' "$art/mark-light.svg" > "$tmp/touch.svg"
rsvg-convert -w 180 -h 180 "$tmp/touch.svg" -o "$tmp/touch.png"
convert "$tmp/touch.png" -background '#1447e6' -flatten -strip "PNG24:$public/apple-touch-icon.png"

{
  echo '<svg xmlns="http://www.w3.org/2000/svg">'
  for variant in light dark; do
    echo "  <symbol id=\"mark-$variant\" viewBox=\"0 0 64 64\">"
    sed -e '1d' -e '$d' -e "s/id=\"face\"/id=\"face-$variant\"/; s/url(#face)/url(#face-$variant)/" \
      -e "s/id=\"bubble\"/id=\"bubble-$variant\"/; s/url(#bubble)/url(#bubble-$variant)/" \
      -e 's/^/  /' "$art/mark-$variant.svg"
    echo '  </symbol>'
  done
  echo '</svg>'
} > "$public/icons.svg"
