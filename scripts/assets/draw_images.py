#!/usr/bin/env python3
"""Draws every picture of the content: the caller's avatar and video frames, button icons,
backgrounds. Usage: draw_images.py CONTENT_DIR"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from raster import (Canvas, arc, box, capsule, circle, ellipse, half_plane, linear, polygon,  # noqa: E402
                    polyline, radial, rect, rgba, star)

SKIN = '#f2c6a0'
SKIN_SHADE = '#e3a888'
HAIR = '#3b2219'
SWEATER = '#e07a5f'
SWEATER_SHADE = '#bf5d45'
LIPS = '#c2575f'
MOUTH = '#6b2430'
TEETH = '#fbf5ef'
IRIS = '#3f7d6e'
PUPIL = '#1d1a19'
GOLD = '#f2c14e'


# The looks of the bundled callers: hair and sweater colours, long hair with earrings or short.
LOOKS = {
    'emma': dict(hair=None, sweater=None, sweater_shade=None, long_hair=True),
    'leo': dict(hair='#6b4a2b', sweater='#2f6f8f', sweater_shade='#23566f', long_hair=False),
}


def person(cv, ox, oy, s, tilt=0.0, body_dy=0.0, eyes_open=1.0, mouth=0.0,
           hair=None, sweater=None, sweater_shade=None, long_hair=True):
    """The caller, head and shoulders. (ox, oy) is the centre of the head; s the scale;
    tilt turns the head (degrees, clockwise); mouth 0 closed .. 1 wide open."""
    HAIR_ = hair or HAIR
    SWEATER_ = sweater or SWEATER
    SWEATER_SHADE_ = sweater_shade or SWEATER_SHADE

    def head(shape):
        return shape.scaled(s, 0, 0).rotated(tilt, 0, 0).moved(ox, oy)

    def body(shape):
        return shape.scaled(s, 0, 0).moved(ox, oy + body_dy)

    # Long hair behind the head and shoulders.
    if long_hair:
        back_hair = ellipse(0, -8, 96, 110) | box(0, 80, 92, 76, 44)
        cv.fill(head(back_hair), HAIR_)
    else:
        cv.fill(head(ellipse(0, -22, 82, 80)), HAIR_)

    # Shoulders in a sweater, with a round neckline.
    torso = ellipse(0, 340, 178, 196)
    cv.fill(body(torso), linear(ox, oy + 140 * s, ox, oy + 330 * s, [(0, SWEATER_), (1, SWEATER_SHADE_)]))
    cv.fill(body(ellipse(0, 150, 44, 30)), SKIN_SHADE)
    cv.fill(body(ellipse(0, 150, 44, 30).outline(7) & half_plane(0, -1, -150)), SWEATER_SHADE_)

    # Neck, shaded under the chin.
    neck = box(0, 96, 28, 58, 14)
    cv.fill(head(neck), SKIN)
    cv.fill(head(neck & ellipse(0, 80, 44, 22)), SKIN_SHADE)

    # Ears and earrings.
    for side in (-1, 1):
        cv.fill(head(ellipse(side * 72, 8, 12, 20)), SKIN)
        cv.fill(head(ellipse(side * 73, 8, 6, 12)), SKIN_SHADE)
        if long_hair:
            cv.fill(head(circle(side * 74, 34, 4.5)), GOLD)

    # Face: a slightly tapered oval.
    face = ellipse(0, -10, 74, 84) | ellipse(0, 18, 60, 76)
    cv.fill(head(face), SKIN)

    # Cheeks.
    for side in (-1, 1):
        cv.fill(head(circle(side * 42, 34, 15)), rgba('#f08a8a', 0.22))

    # Fringe swept to one side.
    fringe = (ellipse(0, -14, 80, 90) - ellipse(26, 22, 84, 82)) & ellipse(-10, -40, 104, 62)
    if not long_hair:
        fringe = (ellipse(0, -30, 78, 66) - ellipse(0, 4, 70, 60)) & half_plane(0, 1, -20)
    cv.fill(head(fringe), HAIR_)

    # Eyebrows.
    for side in (-1, 1):
        pts = [(side * 46, -26), (side * 31, -33), (side * 15, -29)]
        cv.fill(head(polyline(pts, 3.2)), HAIR_)

    # Eyes (blinking: the opening shrinks to a line).
    for side in (-1, 1):
        cx, cy = side * 30, -2
        if eyes_open > 0.15:
            ry = 9.5 * eyes_open
            eye = ellipse(cx, cy, 15, ry)
            cv.fill(head(eye), '#fbfbfb')
            cv.fill(head(circle(cx + 1, cy, 8) & eye), IRIS)
            cv.fill(head(circle(cx + 1, cy, 4) & eye), PUPIL)
            cv.fill(head(circle(cx + 3.5, cy - 3, 2) & eye), '#ffffff')
            lash = ellipse(cx, cy, 16, ry + 1).outline(2.8) & half_plane(0, 1, cy)
            cv.fill(head(lash), PUPIL)
            cv.fill(head(capsule(cx + side * 15, cy - 2, cx + side * 19, cy - 6, 1.2)), PUPIL)
        else:
            cv.fill(head(polyline([(cx - 15, cy), (cx, cy + 4), (cx + 15, cy)], 1.8)), PUPIL)

    # Nose.
    cv.fill(head(arc(0, 24, 9, 25, 155, 3.2)), SKIN_SHADE)

    # Mouth: a smile when closed, an open oval with teeth when talking.
    if mouth < 0.05:
        cv.fill(head(arc(0, 26, 26, 58, 122, 4.5)), LIPS)
    else:
        ry = 2.5 + 7 * mouth
        m = ellipse(0, 54, 19 + 3 * mouth, ry)
        cv.fill(head(m), MOUTH)
        cv.fill(head(ellipse(0, 54 - ry * 0.8, 15, 3.5) & m), TEETH)
        cv.fill(head(m.outline(4)), LIPS)


def room(cv):
    """The caller's living room, behind her."""
    w, h = cv.w, cv.h
    cv.paint_all(linear(0, 0, 0, h, [(0, '#f4e4d0'), (0.7, '#dcc4aa'), (1, '#cdb193')]))
    # A window with daylight.
    win = rect(22, 70, 150, 300, 6)
    cv.fill(win, linear(0, 70, 0, 300, [(0, '#e6f3ff'), (1, '#b9d7f0')]))
    cv.fill(rect(22, 250, 150, 300), rgba('#9cc59a', 0.7))
    cv.fill(win.outline(8), '#fbf7f2')
    cv.fill(rect(83, 70, 89, 300), '#fbf7f2')
    cv.fill(rect(22, 182, 150, 188), '#fbf7f2')
    # Warm lamp light from the top right.
    cv.fill(circle(310, 110, 170), radial(310, 110, 170, [(0, rgba('#fff3d2', 0.75)), (1, rgba('#fff3d2', 0.0))]))
    # A framed picture.
    frame = rect(236, 150, 334, 236, 3)
    cv.fill(frame, '#f7efe6')
    cv.fill(rect(244, 158, 326, 228), '#9ec1cf')
    cv.fill(circle(300, 178, 10), '#f6d365')
    cv.fill(polygon([(244, 228), (270, 190), (290, 212), (306, 196), (326, 228)]), '#5b8c85')
    cv.fill(frame.outline(5), '#7a5c48')
    # A plant on a shelf.
    cv.fill(rect(228, 330, 350, 340, 3), '#a1785c')
    for ang, ln in ((-50, 48), (-20, 58), (10, 52), (40, 44), (-80, 40)):
        leaf = ellipse(0, -ln / 2, 9, ln / 2).rotated(ang, 0, 0).moved(290, 300)
        cv.fill(leaf, '#5f9e6e')
    cv.fill(rect(272, 296, 308, 330, 4), '#e8e0d5')
    # Sofa back.
    cv.fill(rect(-20, 470, w + 20, h + 40, 36), linear(0, 470, 0, h, [(0, '#46658c'), (1, '#2f4a6b')]))
    cv.fill(rect(-20, 470, w + 20, 500, 20), rgba('#5b7ba3', 0.6))


def caller_frames(out_dir, count=16, look=None):
    look = look or {}
    base = Canvas(360, 640)
    room(base)
    talk = [0, 0.5, 0.9, 0.4, 0.7, 0.2, 0, 0, 0.6, 0.3, 0.8, 0.5, 0.1, 0, 0, 0]
    blink = {9: 0.45, 10: 0.0, 11: 0.55}
    for i in range(count):
        t = i / count
        cv = base.copy()
        bob = 5 * math.sin(2 * math.pi * t)
        person(cv, 180 + 3 * math.sin(4 * math.pi * t), 238 + bob, 1.12,
               tilt=2.5 * math.sin(2 * math.pi * t + 1.0), body_dy=-bob * 0.5,
               eyes_open=blink.get(i, 1.0), mouth=talk[i % len(talk)], **look)
        cv.save_png(os.path.join(out_dir, 'frame_%02d.png' % i), alpha=False)


def avatar(path, look=None, square=False):
    """The caller's photo: cut round unless `square` (a profile photo as a phone takes it)."""
    look = look or {}
    cv = Canvas(512, 512)
    cv.fill(circle(256, 256, 256), linear(0, 0, 512, 512, [(0, '#8f6ee0'), (1, '#ec7aa6')]))
    cv.fill(circle(256, 256, 256).outline(0.1) | circle(150, 120, 120),
            radial(150, 120, 120, [(0, rgba('#ffffff', 0.18)), (1, rgba('#ffffff', 0.0))]))
    if square:
        cv.fill(box(256, 256, 256, 256, 0), linear(0, 0, 512, 512, [(0, '#7fb3d5'), (1, '#f4d58d')]))
    person(cv, 256, 212, 1.5, **look)
    if not square:
        cv.mask(circle(256, 256, 255))
    cv.save_png(path)


# ---------------------------------------------------------------- icons (white on transparent)

def handset():
    """A telephone handset, earpiece at the upper left, mouthpiece at the lower right."""
    cx, cy, r = 84, 84, 54
    handle = arc(cx, cy, r, 172, 278, 18)
    pads = None
    for ang in (170, 280):
        a = math.radians(ang)
        px, py = cx + (r - 8) * math.cos(a), cy + (r - 8) * math.sin(a)
        p = box(px, py, 19, 15, 11).rotated(ang, px, py)
        pads = p if pads is None else pads | p
    return handle | pads


def icon(path, shape, size=128):
    cv = Canvas(size, size)
    cv.fill(shape, '#ffffff')
    cv.save_png(path)


def icons(out_dir):
    os.makedirs(out_dir, exist_ok=True)
    p = os.path.join
    icon(p(out_dir, 'accept.png'), handset().moved(-4, -4))
    icon(p(out_dir, 'decline.png'), handset().rotated(45, 64, 64).moved(0, 10))
    mic = capsule(64, 30, 64, 62, 16) | arc(64, 58, 29, 0, 180, 7) | capsule(64, 88, 64, 104, 3.5) \
        | capsule(46, 106, 82, 106, 3.5)
    slash = capsule(28, 24, 100, 104, 5)
    icon(p(out_dir, 'mute.png'), (mic - slash.grown(6)) | slash)
    icon(p(out_dir, 'mic.png'), mic)
    share = circle(92, 32, 15) | circle(36, 64, 15) | circle(92, 96, 15) \
        | capsule(92, 32, 36, 64, 5) | capsule(36, 64, 92, 96, 5)
    icon(p(out_dir, 'share.png'), share)
    icon(p(out_dir, 'star.png'), star(64, 68, 56, 23).grown(3))
    cam = rect(14, 36, 86, 92, 12) | polygon([(92, 64), (116, 42), (116, 86)]).grown(3)
    icon(p(out_dir, 'camera.png'), cam)
    bubble = rect(14, 20, 114, 90, 20) | polygon([(30, 84), (30, 112), (58, 86)])
    icon(p(out_dir, 'chat.png'), bubble)
    icon(p(out_dir, 'back.png'), polyline([(80, 24), (40, 64), (80, 104)], 8))
    ring = arc(64, 66, 38, -60, 230, 11)
    head = polygon([(94, 14), (100, 52), (62, 42)]).grown(2)
    icon(p(out_dir, 'restart.png'), ring | head)
    icon(p(out_dir, 'close.png'), capsule(30, 30, 98, 98, 8) | capsule(98, 30, 30, 98, 8))
    icon(p(out_dir, 'play.png'), polygon([(40, 22), (106, 64), (40, 106)]).grown(6))
    full = rect(22, 12, 106, 116, 12).outline(8) | rect(38, 34, 90, 74, 4) | rect(38, 86, 90, 94, 3)
    icon(p(out_dir, 'fullscreen_ad.png'), full)
    banner = rect(34, 8, 94, 120, 12).outline(8) | rect(40, 90, 88, 108, 3)
    icon(p(out_dir, 'banner.png'), banner)
    bug = ellipse(64, 70, 26, 34) | circle(64, 32, 14) | capsule(38, 56, 18, 46, 4) | capsule(90, 56, 110, 46, 4) \
        | capsule(38, 78, 16, 80, 4) | capsule(90, 78, 112, 80, 4) | capsule(42, 96, 24, 110, 4) \
        | capsule(86, 96, 104, 110, 4)
    icon(p(out_dir, 'debug.png'), bug - capsule(64, 44, 64, 102, 2.5))
    speaker = polygon([(18, 48), (40, 48), (70, 22), (70, 106), (40, 80), (18, 80)]).grown(3) \
        | arc(70, 64, 22, -50, 50, 7) | arc(70, 64, 40, -50, 50, 7)
    icon(p(out_dir, 'speaker.png'), speaker)
    icon(p(out_dir, 'flip.png'), arc(64, 64, 40, 200, 340, 9) | arc(64, 64, 40, 20, 160, 9)
         | polygon([(98, 44), (118, 70), (84, 74)]).grown(1) | polygon([(30, 84), (10, 58), (44, 54)]).grown(1))


# ---------------------------------------------------------------- backgrounds and decorations

def backgrounds(out_dir):
    p = os.path.join
    # The menu's backdrop: deep violet to blue, with two soft glows.
    cv = Canvas(270, 480)
    cv.paint_all(linear(0, 0, 270, 480, [(0, '#2b1b5a'), (0.55, '#1c2b6b'), (1, '#0f1838')]))
    cv.fill(circle(230, 80, 160), radial(230, 80, 160, [(0, rgba('#ff6fa5', 0.35)), (1, rgba('#ff6fa5', 0))]))
    cv.fill(circle(30, 420, 180), radial(30, 420, 180, [(0, rgba('#44d1c6', 0.25)), (1, rgba('#44d1c6', 0))]))
    cv.save_png(p(out_dir, 'menu_bg.png'), alpha=False)
    # The incoming call's backdrop: a blurred-looking dusk gradient.
    cv = Canvas(270, 480)
    cv.paint_all(linear(0, 0, 0, 480, [(0, '#3a2f5b'), (0.5, '#5b3f6e'), (1, '#1d1a2e')]))
    cv.fill(circle(135, 150, 200), radial(135, 150, 200, [(0, rgba('#ff9a8b', 0.30)), (1, rgba('#ff9a8b', 0))]))
    cv.save_png(p(out_dir, 'incoming_bg.png'), alpha=False)
    # Shades that keep text readable over the video: black fading to clear.
    cv = Canvas(8, 256)
    cv.fill(rect(0, 0, 8, 256), linear(0, 0, 0, 256, [(0, rgba('#000000', 0.65)), (1, rgba('#000000', 0))]))
    cv.save_png(p(out_dir, 'shade_top.png'))
    cv = Canvas(8, 256)
    cv.fill(rect(0, 0, 8, 256), linear(0, 0, 0, 256, [(0, rgba('#000000', 0)), (1, rgba('#000000', 0.75))]))
    cv.save_png(p(out_dir, 'shade_bottom.png'))
    # A soft ring for the pulsing halo (white, tinted by its Image colour).
    cv = Canvas(256, 256)
    cv.fill(circle(128, 128, 128), radial(128, 128, 128, [(0, rgba('#ffffff', 0)), (0.62, rgba('#ffffff', 0)),
                                                          (0.8, rgba('#ffffff', 0.9)), (1, rgba('#ffffff', 0))]))
    cv.save_png(p(out_dir, 'halo.png'))
    # A glow along the edges of the caller's video (white, tinted by its Image colour).
    cv = Canvas(270, 480)

    def edge_glow(x, y):
        d = min(x, y, 270 - x, 480 - y)
        a = max(0.0, 1.0 - d / 26.0)
        return (1.0, 1.0, 1.0, a * a)

    cv.paint_all(edge_glow)
    cv.save_png(p(out_dir, 'glow_frame.png'))
    # What the own camera preview shows before a camera picture arrives.
    cv = Canvas(160, 90)
    cv.paint_all(linear(0, 0, 160, 90, [(0, '#34343a'), (1, '#1a1a1e')]))
    cv.save_png(p(out_dir, 'camera_placeholder.png'), alpha=False)
    # A round white disc for round buttons and bubbles.
    cv = Canvas(128, 128)
    cv.fill(circle(64, 64, 63), '#ffffff')
    cv.save_png(p(out_dir, 'disc.png'))


def main():
    content = sys.argv[1]
    images = os.path.join(content, 'images')
    os.makedirs(os.path.join(images, 'caller'), exist_ok=True)
    only = sys.argv[2:] or ['icons', 'backgrounds', 'avatar', 'caller']
    if only == ['callers']:
        # Sources of the bundled caller profiles: CONTENT here is a scratch folder.
        for name, look in LOOKS.items():
            out = os.path.join(content, name)
            os.makedirs(os.path.join(out, 'frames'), exist_ok=True)
            avatar(os.path.join(out, 'photo.png'), look, square=True)
            caller_frames(os.path.join(out, 'frames'), look=look)
        return
    if 'icons' in only:
        icons(os.path.join(images, 'icons'))
    if 'backgrounds' in only:
        backgrounds(images)
    if 'avatar' in only:
        avatar(os.path.join(images, 'avatar.png'))
    if 'caller' in only:
        caller_frames(os.path.join(images, 'caller'))


if __name__ == '__main__':
    main()
