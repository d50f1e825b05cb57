// The browser's side of VideoFile in the page: a file of Emscripten's file system played by a
// muted <video> element from a Blob URL, its pictures copied in the browser's own planes
// (WebCodecs) or drawn cover-fitted into a canvas and read back as RGBA, its sound track
// decoded by decodeAudioData at the mixer's rate. Videos
// are kept by a small integer handle; every function of a closed or unknown handle does
// nothing.
mergeInto(LibraryManager.library, {
  $fcVideo: {
    next: 1,
    videos: {},
    // The frame step of a video, from the media times of the pictures it presents: the
    // smallest step seen (a dropped frame doubles one, never halves it).
    noteFrame: function (v, mediaTime) {
      if (v.lastMedia >= 0) {
        const d = mediaTime - v.lastMedia;
        if (d > 1 / 241 && d < v.step) v.step = d;
      }
      v.lastMedia = mediaTime;
      v.presented++;
      if (v.held && v.presented >= 2) v.el.pause();  // ready now: held still (fc_video_pause)
      if (v.planar) fcVideo.grab(v);
      else v.fresh = true;
      v.el.requestVideoFrameCallback((now, m) => fcVideo.noteFrame(v, m.mediaTime));
    },
    // The picture just presented, copied in its own planar format (4:2:0) off the main thread
    // where the browser can (WebCodecs): kept in v.grabbed until drawn. A browser that cannot,
    // or a format other than I420 or NV12, leaves the canvas to do it from then on.
    grab: function (v) {
      if (v.busy) return;
      let f;
      try {
        f = new VideoFrame(v.el);
      } catch (e) {
        v.planar = false;
        v.fresh = true;
        return;
      }
      if (f.format !== 'I420' && f.format !== 'I420A' && f.format !== 'NV12') {
        f.close();
        v.planar = false;
        v.fresh = true;
        return;
      }
      // Two buffers: the copy goes into the one a picture waiting to be taken is not in.
      const size = f.allocationSize();
      const slot = v.grabbed && v.grabbed.slot === 0 ? 1 : 0;
      if (!v.bufs[slot] || v.bufs[slot].length < size) v.bufs[slot] = new Uint8Array(size);
      const buf = v.bufs[slot];
      v.busy = true;
      const format = f.format, w = f.visibleRect.width, h = f.visibleRect.height;
      f.copyTo(buf).then((layout) => {
        v.grabbed = { format, w, h, layout, bytes: size, slot, buf };
        v.fresh = true;
      }, () => {
        v.planar = false;
        v.fresh = true;
      }).finally(() => {
        f.close();
        v.busy = false;
      });
    },
    // Playing again after fc_video_pause.
    release: function (v) {
      if (!v.held) return;
      v.held = false;
      const playing = v.el.play();
      if (playing && playing.catch) playing.catch(() => {});
    },
    fail: function (v, why) {
      if (!v.error) v.error = why;
    },
    // The sound track at 48 kHz, as two Float32Arrays; null when the file has none the browser
    // can decode (a silent video gives no sound track, which the browser reports as an error).
    decodeSound: function (v, bytes) {
      const Offline = globalThis.OfflineAudioContext || globalThis.webkitOfflineAudioContext;
      if (!Offline) {
        v.soundDone = true;
        return;
      }
      const ctx = new Offline(2, 1, 48000);
      const copy = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
      ctx.decodeAudioData(copy).then((buf) => {
        const l = buf.getChannelData(0);
        v.sound = [l, buf.numberOfChannels > 1 ? buf.getChannelData(1) : l];
      }, () => { v.sound = null; }).finally(() => { v.soundDone = true; });
    },
  },

  fc_video_open__deps: ['$fcVideo'],
  fc_video_open: function (pathPtr) {
    const path = UTF8ToString(pathPtr);
    let bytes;
    try {
      bytes = FS.readFile(path);
    } catch (e) {
      return 0;
    }
    const type = /\.webm$/i.test(path) ? 'video/webm' : /\.(mp4|m4v)$/i.test(path) ? 'video/mp4'
               : /\.mov$/i.test(path) ? 'video/quicktime' : '';
    const el = document.createElement('video');
    el.muted = true;
    el.loop = true;
    el.playsInline = true;
    el.setAttribute('playsinline', '');
    el.setAttribute('aria-hidden', 'true');
    // In the page (some browsers pause a video that is not) but neither seen nor in the way.
    el.style.cssText = 'position:fixed;left:0;top:0;width:1px;height:1px;opacity:0;pointer-events:none';
    const v = { el, url: URL.createObjectURL(new Blob([bytes], type ? { type } : {})), error: '', meta: false,
                step: 1, lastMedia: -1, fresh: false, presented: 0, sound: undefined, soundDone: false,
                canvas: null, ctx: null, planar: false, busy: false, bufs: [null, null], grabbed: null, held: false };
    const id = fcVideo.next++;
    fcVideo.videos[id] = v;
    el.addEventListener('loadedmetadata', () => { v.meta = el.videoWidth > 0 && el.videoHeight > 0; });
    el.addEventListener('error', () => fcVideo.fail(v, 'the browser cannot decode it'));
    v.callbacks = !!el.requestVideoFrameCallback;
    if (v.callbacks) {
      el.requestVideoFrameCallback((now, m) => fcVideo.noteFrame(v, m.mediaTime));
    } else {
      // Without frame callbacks every picture drawn is taken as new, at 30 a second, through
      // the canvas (the browser's planes are grabbed as frames are presented).
      v.step = 1 / 30;
      el.addEventListener('loadeddata', () => {
        v.presented = 2;
        v.fresh = true;
        if (v.held) el.pause();  // ready now: held still (fc_video_pause)
      });
    }
    el.src = v.url;
    document.body.appendChild(el);
    const playing = el.play();
    // (held still by fc_video_pause before it began: no failure)
    if (playing && playing.catch) playing.catch((e) => {
      if (!(v.held && e.name === 'AbortError')) fcVideo.fail(v, 'the browser cannot play it (' + e.name + ')');
    });
    fcVideo.decodeSound(v, bytes);
    return id;
  },

  // -1: the browser cannot decode it; 0: not yet; 1: its size, frame rate and sound are known.
  fc_video_state__deps: ['$fcVideo'],
  fc_video_state: function (id) {
    const v = fcVideo.videos[id];
    if (!v || v.error) return -1;
    return v.meta && v.presented >= 2 && v.soundDone ? 1 : 0;
  },

  fc_video_error__deps: ['$fcVideo'],
  fc_video_error: function (id, out, size) {
    const v = fcVideo.videos[id];
    stringToUTF8(v ? v.error : '', out, size);
  },

  // [width, height, frames per second, seconds (0: unknown)] into four doubles at `out`.
  fc_video_measures__deps: ['$fcVideo'],
  fc_video_measures: function (id, out) {
    const v = fcVideo.videos[id];
    if (!v) return;
    const d = v.el.duration;
    HEAPF64.set([v.el.videoWidth, v.el.videoHeight, 1 / v.step, isFinite(d) ? d : 0], out >> 3);
  },

  // The sound track's frames (0: none), at most `cap`.
  fc_video_sound_frames__deps: ['$fcVideo'],
  fc_video_sound_frames: function (id, cap) {
    const v = fcVideo.videos[id];
    return v && v.sound ? Math.min(v.sound[0].length, cap) : 0;
  },

  // The sound track's first `frames` frames, interleaved stereo floats at `out`; then the
  // page lets go of them.
  fc_video_sound_read__deps: ['$fcVideo'],
  fc_video_sound_read: function (id, out, frames) {
    const v = fcVideo.videos[id];
    if (!v || !v.sound) return;
    const [l, r] = v.sound;
    const heap = HEAPF32, at = out >> 2;
    for (let i = 0; i < frames; ++i) {
      heap[at + 2 * i] = l[i];
      heap[at + 2 * i + 1] = r[i];
    }
    v.sound = null;
  },

  // Steers the element towards `t` seconds into its pass (the call's clock, which the sound
  // follows): a small difference by its playback rate, a large one by a seek. The element
  // starting over at its end stalls for a frame or two, which the rate then makes up. The
  // difference is kept, for the page's figures.
  fc_video_steer__deps: ['$fcVideo'],
  fc_video_steer: function (id, t) {
    const v = fcVideo.videos[id];
    if (!v || v.error || !v.meta) return;
    const el = v.el, d = el.duration;
    if (!(isFinite(d) && d > 0)) return;
    fcVideo.release(v);
    const at = ((t % d) + d) % d;
    let diff = at - el.currentTime;
    if (diff > d / 2) diff -= d;
    if (diff < -d / 2) diff += d;
    v.drift = diff;
    if (Math.abs(diff) > 0.25) {
      el.currentTime = at;
      return;
    }
    // In proportion to the difference (100 ms made up in a third of a second), plus what the
    // differences have added up to: a call's clock that runs slower than the wall's (frames
    // longer than its cap, on a busy machine) is followed without a standing lag.
    v.bias = Math.min(0.3, Math.max(-0.3, (v.bias || 0) + 0.02 * diff));
    el.playbackRate = Math.min(1.5, Math.max(0.5, 1 + v.bias + 3 * diff));
  },

  // How far the element's picture was behind the call's clock when last steered, in seconds.
  fc_video_drift__deps: ['$fcVideo'],
  fc_video_drift: function (id) {
    const v = fcVideo.videos[id];
    return v && v.drift ? v.drift : 0;
  },

  // Whether the pictures are wanted in their planar format (when the texture takes them
  // unscaled) rather than drawn through the canvas.
  fc_video_want_planar__deps: ['$fcVideo'],
  fc_video_want_planar: function (id, on) {
    const v = fcVideo.videos[id];
    if (!v) return;
    v.planar = !!on && !!globalThis.VideoFrame && v.callbacks;
    // Held still already (fc_video_pause before it was ready): its picture is taken as it stands.
    if (v.planar && v.el.paused && v.presented > 0) fcVideo.grab(v);
  },

  // Draws the element's picture, the source rectangle (sx, sy, sw, sh) scaled to w x h, into
  // `out` as RGBA, when it has presented a new picture since the last call (`force`: in any
  // case); 1 when it drew.
  fc_video_draw__deps: ['$fcVideo'],
  fc_video_draw: function (id, sx, sy, sw, sh, w, h, out, force) {
    const v = fcVideo.videos[id];
    if (!v || v.error || !v.meta) return 0;
    const el = v.el;
    if (!v.fresh && !force && v.callbacks) return 0;  // without frame callbacks each call draws
    v.fresh = false;
    if (!v.canvas || v.canvas.width !== w || v.canvas.height !== h) {
      v.canvas = document.createElement('canvas');
      v.canvas.width = w;
      v.canvas.height = h;
      v.ctx = v.canvas.getContext('2d', { willReadFrequently: true, alpha: false });
      v.ctx.imageSmoothingQuality = 'medium';
    }
    v.ctx.drawImage(el, sx, sy, sw, sh, 0, 0, w, h);
    HEAPU8.set(v.ctx.getImageData(0, 0, w, h).data, out);
    return 1;
  },

  // The picture grabbed in its planar format since the last call, into `out` (at most `cap`
  // bytes) with its measures in nine ints at `info`: 1 for I420 or 2 for NV12, width, height,
  // then each plane's offset and stride (Y, U, V; for NV12 U is the interleaved UV plane and V
  // is unused). 0 when there is none yet, -1 when the browser cannot give them (see grab).
  fc_video_take_planar__deps: ['$fcVideo'],
  fc_video_take_planar: function (id, out, cap, info) {
    const v = fcVideo.videos[id];
    if (!v) return 0;
    if (!v.planar) return -1;
    if (!v.grabbed) return 0;
    const g = v.grabbed;
    v.grabbed = null;
    v.fresh = false;
    if (g.bytes > cap) {
      // Larger than the video's size said (a stream that changes its size): the canvas draws.
      v.planar = false;
      v.fresh = true;
      return -1;
    }
    HEAPU8.set(g.buf.subarray(0, g.bytes), out);
    const nv12 = g.format === 'NV12';
    const l = g.layout;
    const at = info >> 2;
    HEAP32[at] = nv12 ? 2 : 1;
    HEAP32[at + 1] = g.w;
    HEAP32[at + 2] = g.h;
    for (let i = 0; i < 3; ++i) {
      const p = l[nv12 ? Math.min(i, 1) : i];
      HEAP32[at + 3 + 2 * i] = p.offset;
      HEAP32[at + 4 + 2 * i] = p.stride;
    }
    return 1;
  },

  // Back to the start of the pass.
  fc_video_rewind__deps: ['$fcVideo'],
  fc_video_rewind: function (id) {
    const v = fcVideo.videos[id];
    if (!v) return;
    fcVideo.release(v);
    if (v.meta) v.el.currentTime = 0;
  },

  // Held still until the next steer or rewind: paused at once when its first pictures are in
  // (it is ready to draw), else as soon as they are (noteFrame, or its loadeddata).
  fc_video_pause__deps: ['$fcVideo'],
  fc_video_pause: function (id) {
    const v = fcVideo.videos[id];
    if (!v || v.error) return;
    v.held = true;
    if (v.presented >= 2) v.el.pause();
  },

  fc_video_close__deps: ['$fcVideo'],
  fc_video_close: function (id) {
    const v = fcVideo.videos[id];
    if (!v) return;
    delete fcVideo.videos[id];
    v.el.pause();
    v.el.removeAttribute('src');
    v.el.load();
    v.el.remove();
    URL.revokeObjectURL(v.url);
  },
});
