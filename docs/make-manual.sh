#!/usr/bin/env bash
# Makes the manual in pictures: manual.md and its pictures in images/, every picture rendered by
# zc-host from the built plugin, so text and pictures come from one place.
#
#   docs/make-manual.sh [--quick] [--out DIR] [--build DIR]
#
# --out    where manual.md and images/ go (default: docs/, beside this script)
# --build  the build holding Zem_Corva.so and host/zc-host (default: build/default)
# --quick  small pictures and few frames, to check that the manual still renders
set -euo pipefail

DOCS=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
OUT=$DOCS
BUILD=$DOCS/../build/default
QUICK=0
while (($#)); do
  case $1 in
    --quick) QUICK=1 ;;
    --out) OUT=$2; shift ;;
    --build) BUILD=$2; shift ;;
    *) echo "make-manual.sh: unknown argument $1" >&2; exit 2 ;;
  esac
  shift
done

HOST=$BUILD/host/zc-host
PLUGIN=$BUILD/Zem_Corva.so
IMAGES=$OUT/images
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for file in "$HOST" "$PLUGIN"; do
  [[ -x $file || -f $file ]] || { echo "make-manual.sh: $file is not built" >&2; exit 1; }
done

if ((QUICK)); then
  HERO=320x180 SIZE=160x90 TILE=160 HISTORY=4 DEBRIS_HISTORY=8
else
  # Sweeps render at half as wide again as their tiles, so the tiles are sharp; the effect's
  # analysis fields are 480 wide anyway, so a smaller frame would hardly be faster.
  HERO=1280x720 SIZE=480x270 TILE=320 HISTORY=12 DEBRIS_HISTORY=24
fi
# The hero frame: the figure mid-stride, a second and a half in.
HERO_FRAMES=45
FPS=30

START=$SECONDS
rm -rf "$IMAGES"
mkdir -p "$IMAGES"

# Keeps a picture as PNG, or as JPEG where that is less than half the size.
keep() {
  local name=$1 png=$WORK/$1.png
  ffmpeg -v error -y -i "$png" -q:v 3 "$WORK/$name.jpg"
  if (($(stat -c %s "$WORK/$name.jpg") * 2 < $(stat -c %s "$png"))); then
    mv "$WORK/$name.jpg" "$IMAGES/$name.jpg"
    PICTURE=images/$name.jpg
  else
    mv "$png" "$IMAGES/$name.png"
    PICTURE=images/$name.png
  fi
}

# A sweep of one or more parameters over the demo figure (or --input ...) into picture NAME, in
# rows of at most COLUMNS tiles, so that a page or a screen shows its labels at a readable size.
COLUMNS=4
sweep() {
  local name=$1
  shift
  echo "  $name" >&2
  "$HOST" sweep --size "$SIZE" --tile-width "$TILE" --fps "$FPS" --columns "$COLUMNS" "$@" \
    --out "$WORK/$name.png" "$PLUGIN" >/dev/null
  keep "$name"
}

# A contact sheet of consecutive frames into picture NAME.
frames() {
  local name=$1
  shift
  echo "  $name" >&2
  "$HOST" sheet --size "$SIZE" --tile-width "$TILE" --fps "$FPS" --frames "$COLUMNS" \
    --tiles "$COLUMNS" --columns "$COLUMNS" "$@" --out "$WORK/$name.png" "$PLUGIN" >/dev/null
  keep "$name"
}

# The last of frames rendered raw, over black: premultiplied colour without its alpha.
last_frame_over_black() {
  local size=$1 frames=$2 target=$3
  shift 3
  "$HOST" render --size "$size" --fps "$FPS" --frames "$frames" --raw --out "$WORK/raw" "$@" \
    "$PLUGIN" >/dev/null
  ffmpeg -v error -y -f rawvideo -pixel_format rgba -video_size "$size" \
    -i "$WORK/raw/frame_$(printf %04d $((frames - 1))).rgba" -pix_fmt rgb24 "$target"
  rm -rf "$WORK/raw"
}

echo "Rendering the manual's pictures into $IMAGES" >&2
echo "  hero" >&2
last_frame_over_black "$HERO" "$HERO_FRAMES" "$WORK/hero.png" --param Material=Auto \
  --param Debris=0.6
keep hero
HERO_PICTURE=$PICTURE

# Inputs of their own: the figure standing still with its alpha (the effect at Mix 0 gives its
# input back), and the figure over black without alpha, which only a luma key can cut.
"$HOST" render --size "$SIZE" --fps "$FPS" --frames "$HISTORY" --param Mix=0 --out "$WORK/still" \
  "$PLUGIN" >/dev/null
STILL=$WORK/still/frame_$(printf %04d $((HISTORY - 1))).png
last_frame_over_black "$SIZE" "$HISTORY" "$WORK/opaque.png" --param Mix=0

declare -A P
sweep intensity --frames "$HISTORY" --sweep Intensity --values 0.5,1.8,3,4
P[intensity]=$PICTURE
sweep reach --frames "$HISTORY" --sweep Reach --values 0,0.25,0.5,1
P[reach]=$PICTURE
frames flicker-slow --param Flicker=2
P[flicker-slow]=$PICTURE
frames flicker-fast --param Flicker=40
P[flicker-fast]=$PICTURE
sweep hue --frames "$HISTORY" --sweep Hue --values 0,0.25,0.5,0.75
P[hue]=$PICTURE
sweep thickness --frames "$HISTORY" --sweep Thickness --values 0,0.25,0.5,1
P[thickness]=$PICTURE
sweep motion-boost --frames "$HISTORY" --sweep "Motion Boost" --values 0,0.5,1
P[motion-boost]=$PICTURE
sweep motion-boost-still --frames "$HISTORY" --input "$STILL" --sweep "Motion Boost" \
  --values 0,0.5,1
P[motion-boost-still]=$PICTURE
sweep motion-decay --frames "$HISTORY" --param "Motion Boost=1" --sweep "Motion Decay" \
  --values 0,0.8,0.92,0.99
P[motion-decay]=$PICTURE
sweep volume-3d --frames "$HISTORY" --sweep "Volume 3D" --values 0,0.25,0.5,1
P[volume-3d]=$PICTURE
sweep studio-3d --frames "$HISTORY" --sweep "Studio 3D" --values 0,0.25,0.5,1
P[studio-3d]=$PICTURE
sweep mix --frames "$HISTORY" --sweep Mix --values 0,0.25,0.5,1
P[mix]=$PICTURE
sweep edge-smooth --frames "$HISTORY" --sweep "Edge Smooth" --values 0,0.5,0.8,1
P[edge-smooth]=$PICTURE
sweep inertia --frames "$HISTORY" --sweep Inertia --values 0,0.5,1,2
P[inertia]=$PICTURE
sweep render-scale --frames "$HISTORY" --sweep "Render Scale"
P[render-scale]=$PICTURE
sweep scope --frames "$HISTORY" --sweep Scope
P[scope]=$PICTURE
sweep mask-source --frames "$HISTORY" --input "$WORK/opaque.png" --sweep "Mask Source"
P[mask-source]=$PICTURE
sweep luma-key --frames "$HISTORY" --input "$WORK/opaque.png" --param "Mask Source=Luma Key" \
  --sweep "Luma Key" --values 0.05,0.12,0.3,0.5
P[luma-key]=$PICTURE
sweep debris --frames "$DEBRIS_HISTORY" --param Material=Corvas --sweep Debris --values 0,0.35,1 \
  --sweep Collide --values 0,1 --sweep Ground --values 0,1
P[debris]=$PICTURE
sweep materials --frames "$DEBRIS_HISTORY" --param Debris=0.8 --sweep Material
P[materials]=$PICTURE

cat >"$OUT/manual.md" <<EOF
# Zem Corva in pictures

![Zem Corva: arcs and debris around the demo figure in mid-move]($HERO_PICTURE)

Zem Corva draws thin, flickering electric arcs with a glow along the outline of a keyed subject,
denser where it moves, and can throw pieces of its picture off the moving body as debris. Every
picture here is the plugin itself, rendered by \`zc-host\` from the demo figure (a keyed figure
dancing on the spot) over black. In the project's sources, \`docs/make-manual.sh\` makes this
page and all of its pictures.

Each sheet below is one \`zc-host sweep\`: the same frames rendered once per value of one
parameter, everything else at its default unless the caption says otherwise, so only that
parameter differs between the tiles. Click a picture to see it at full size. To make one of
your own with a clip of yours, on Windows with \`zc-host.exe\` from the release zip (see
INSTALL.txt there; videos need ffmpeg):

\`\`\`bat
zc-host.exe sweep --sweep Thickness --clip dance.mov --frames 30 --out thickness.png Zem_Corva.dll
\`\`\`

and on Linux with the \`zc-host\` of the .tar.gz or of a build:

\`\`\`sh
zc-host sweep --sweep Thickness --clip dance.mov --frames 30 --out thickness.png Zem_Corva.so
\`\`\`

## The arcs

### Intensity

![Intensity from 0.5 to 4](${P[intensity]})

How bright the arcs and their glow are. Keep it low to let the subject read through thin
threads of light; push it past 3 for a drop, where the glow starts to bloom over the body.

### Reach

![Reach from 0 to 1](${P[reach]})

How strongly the arcs fill the band around the outline. At 0 only the brightest bolts hug the
edge; towards 1 the whole band crackles. Turn it up when the subject is small in the frame.

### Flicker

Flicker 2, four frames in a row at 30 frames a second:

![Four frames at Flicker 2](${P[flicker-slow]})

Flicker 40, the same four frames:

![Four frames at Flicker 40](${P[flicker-fast]})

New arc patterns per second. Low values give slow, crawling arcs that follow the body; high
values give a nervous, buzzing outline. Match it to the tempo: slow for ambient parts, high for
fast beats.

### Hue

![Hue from 0 to 0.75](${P[hue]})

The arcs' tint, round the colour wheel (0 and 1 are the same red). Blue-white (around 0.6) is
classic electricity; pick a hue that stands apart from the subject's clothes and the lights.

### Thickness

![Thickness from 0 to 1](${P[thickness]})

The width of the arc lines. Thin lines look fine and electric at close range; thicker ones carry
on a big LED wall or a low-resolution output where thin lines would vanish.

## Motion

### Motion Boost

The dancing figure:

![Motion Boost 0, 0.5 and 1 on the moving figure](${P[motion-boost]})

The same figure standing still:

![Motion Boost 0, 0.5 and 1 on the still figure](${P[motion-boost-still]})

Extra arcs where the subject moves. On a still subject it changes nothing; on a moving one the
moving limbs light up. Turn it up for dancers, down for a presenter who should not sparkle at
every gesture. Motion Sens sets how small a movement counts.

### Motion Decay

![Motion Decay from 0 to 0.99, with Motion Boost 1](${P[motion-decay]})

How long the motion's extra arcs linger after the movement. Low values keep them on the moving
edge only; near 0.99 every move leaves a trail.

### Inertia

![Inertia from 0 to 2](${P[inertia]})

How far the effect lags behind the moving body, like something dragged along on a spring. At 0
the arcs sit exactly on the outline; at 2 they swing after every move. Use it for a looser,
organic feel on big movements.

### Edge Smooth

![Edge Smooth from 0 to 1](${P[edge-smooth]})

Temporal smoothing of the subject's edge. A noisy key (a busy background, a cheap camera)
makes the outline shimmer; raise it to calm the outline, lower it when the edge must follow
fast moves exactly.

## Look

### Volume 3D

![Volume 3D from 0 to 1](${P[volume-3d]})

Lights the arcs as a relief, so they look like raised wires instead of flat light. A touch of
it adds depth on close shots.

### Studio 3D

![Studio 3D from 0 to 1](${P[studio-3d]})

Turns the whole effect picture, the subject included, into a lit relief: a sculpted,
embossed look for stylised parts of a show.

### Mix

![Mix from 0 to 1](${P[mix]})

Dry/wet: 0 gives the input back untouched, 1 the full effect. Ride it as the effect's fader.

### Render Scale

![Render Scale Auto, Full, 75% and 50%](${P[render-scale]})

The internal resolution of the effect pass. The arcs stay nearly the same while the cost drops
with the square of the scale. Auto lowers it only for very large outputs (4K and 8K); choose
75% or 50% yourself when a slow machine drops frames.

## Where the subject is

### Scope

![Scope Full Frame and Person](${P[scope]})

Person draws arcs around the keyed subject. Full Frame treats the whole frame as the subject, by
design: there is no outline inside the frame, so no arcs along the figure. Choose Person
whenever the arcs should follow someone.

### Mask Source

The figure over black, with no alpha at all: Alpha (ZemAlpha) against Luma Key.

![Mask Source Alpha and Luma Key on an opaque picture](${P[mask-source]})

Alpha (ZemAlpha) takes the subject from the input's alpha, as a keyer, a clip with alpha or a
camera with background removal gives it. Luma Key takes whatever is brighter than the Luma Key
threshold: a dancer lit against a dark stage, with no keyer in between.

![Luma Key from 0.05 to 0.5, with Mask Source Luma Key](${P[luma-key]})

The Luma Key threshold: raise it until the background drops out and only the subject is left.
Too high, and the subject's dark parts (here the jeans) drop out with it.

### No arcs?

With Mask Source "Alpha (ZemAlpha)" an opaque input (every pixel's alpha 1) has no outline, so
there are no arcs: the whole frame is the subject. Key the subject first (a keyer effect in
the host before Zem Corva, or a clip with alpha), or try Mask Source "Luma Key" when the
subject is brighter than its background. Scope "Full Frame" treats the whole frame as the
subject, by design.

## Debris

### Debris, Collide and Ground

![Debris 0, 0.35 and 1; Collide 0 and 1; Ground 0 and 1; Material Corvas](${P[debris]})

With a Material chosen, pieces of the effect picture fly off the moving subject. Debris is how
many. Collide is how hard they bounce off the body, the floor and the frame's sides; at 0 they
pass through everything. Ground above 0.5 puts a floor at the bottom of the frame where pieces
land and slide to rest; at 0.5 or less they fall out of the frame.

### Material

![Every Material, Debris 0.8](${P[materials]})

What the pieces are and how they move: "None" keeps debris off, "Auto" uses the effect's own,
and the others range from "Fragment" shards and "Solid" chunks through fluttering "Leaf Paper",
"Water" and "Viscous" drops, "Gas Fire" clouds that rise, "Light" that glows and passes through
everything, "Corvas" flakes and "Sand Dust" grains to "Digital" pixel blocks that drop out. On a software rasteriser a
debris frame costs about one and a half times a frame without it: switch it on for the moments
that need it.
EOF

echo "The manual: $OUT/manual.md ($(du -sh "$IMAGES" | cut -f1) of pictures, $((SECONDS - START)) s)" >&2
