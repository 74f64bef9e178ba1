#pragma once
/*
 * Face-effects library: face tracking, beauty retouching, colour looks and face-anchored props
 * drawn in place into 8-bit blue-green-red-alpha frames on the CPU.
 *
 * Frames
 *   4 bytes per pixel (blue, green, red, alpha), stride 4 x width, rows stored bottom-up (the
 *   first row in memory is the bottom of the picture). Any size from 16 x 16 to 4096 x 4096
 *   works; 640 x 480 and 1280 x 720 are the sizes the library is tuned for. Alpha is left as it
 *   is. Coordinates reported by fuGetFaceInfo are picture coordinates: x to the right, y down
 *   from the top of the picture, in pixels.
 *
 * Items
 *   An item is made from a bundle (below) and named by a positive handle. There are four kinds:
 *     tracker  "v3.bundle": face detector and 68-point landmark model, given to fuSetup only.
 *     beauty   "face_beautification.bundle": skin model and retouching curves. Parameters:
 *                "color_level"      whitening, 0..1 (default 0)
 *                "red_level"        rosiness, 0..1 (default 0)
 *                "blur_level"       skin smoothing, 0..5 (default 0)
 *                "cheek_thinning"   0..1 (default 0)
 *                "eye_enlarging"    0..1 (default 0)
 *                "face_shape_level" multiplies cheek_thinning and eye_enlarging, 0..1
 *                                   (default 1)
 *                "filter_level"     strength of the colour look, 0..1 (default 1)
 *                "filter_name"      (string) the colour look to draw; an unknown name draws
 *                                   the look table's default look ("nature")
 *                "is_opengl_es"     accepted and ignored (drawing is always on the CPU)
 *              Numbers outside a range are clamped into it; NaN is refused.
 *     looks    "HDR_01.bundle": the colour look tables. Parameters "filter_level" (0..1,
 *              default 1) and "filter_name" (string, default the table's default look). When a
 *              beauty item is drawn in the same call, its "filter_name" chooses the look and the
 *              two "filter_level" values multiply.
 *     prop     a sticker bundle: pictures anchored to face landmarks; no parameters.
 *
 * Drawing order inside one fuRenderItems call, whatever the order of the handles:
 *   tracking -> skin smoothing and rosiness -> face-shape warps -> colour (whitening, look)
 *   -> props. Tracking only runs when something needs a face (smoothing, rosiness, warps or
 *   a prop). With no face in view whitening, rosiness, smoothing and the look still apply
 *   (smoothing and rosiness then follow skin colour over the whole picture); warps and props
 *   draw nothing. Followed faces are found again by a new search after fuResetTracking, a
 *   change of frame size, or a frame that needs no face.
 *
 * Bundle container (all integers little-endian)
 *   offset 0   8 bytes  magic "NAMABNDL"
 *   offset 8   u32      format version, 1
 *   offset 12  u32      entry count N, 1..256
 *   offset 16  u64      total size of the bundle in bytes (must equal the byte count given)
 *   offset 24  u64      checksum of the N table rows
 *   offset 32  N rows of 64 bytes: name (40 bytes, printable ASCII, NUL-padded, unique),
 *              u64 offset, u64 size, u64 checksum of the entry's bytes
 *   Entry bytes follow the table; each entry must lie wholly inside the bundle.
 *   Checksum: four 64-bit lanes start at 0x243F6A8885A308D3, 0x13198A2E03707344,
 *   0xA4093822299F31D0 and 0x082EFA98EC4E6C89. The data is read as 64-bit little-endian
 *   words; word i goes to lane i mod 4 as lane = (lane XOR word) * 0x100000001B3, then
 *   lane ^= lane >> 32. The last 0..7 bytes form one more word padded with zero bytes. The
 *   result is lane0 ^ rotl(lane1,16) ^ rotl(lane2,32) ^ rotl(lane3,48) ^ (byte count *
 *   0x9E3779B97F4A7C15). A bundle whose sizes, offsets or checksums do not match is refused.
 *
 *   Every bundle has an entry "manifest": UTF-8 text, one record per line, words separated by
 *   blanks, the first word naming the record, further words key=value. Lines starting with
 *   '#' are comments. The record "kind <tracker|beauty|looks|prop>" is required.
 *
 *   tracker: entries "detector" (a serialized dlib frontal face detector, 80 x 80 window) and
 *            "landmarks" (the 68-point landmark model, layout in LandmarkModel.cpp).
 *   beauty:  entry "skin": 64 x 64 bytes, skin likelihood 0..255 indexed [Cr/4][Cb/4]
 *            (Cb, Cr of ITU-R BT.601, 0..255). Optional records tune the effects:
 *            "whiten strength=<curve 0..20> background=<share for non-skin 0..1>",
 *            "rosy strength=<0..0.5>",
 *            "smooth radius=<face scales> edge=<grey 0..0.5> amount=<0..1>",
 *            "warp eye=<centre shrink 0..0.45> cheek=<jaw pull in face widths 0..0.2>".
 *   looks:   entries "look:<name>" (u32 grid size G = 2..65, then G*G*G blue-green-red byte
 *            triples; index ((r*G)+g)*G+b) and the record "default name=<look name>".
 *   prop:    entries "image:<id>" (u32 width, u32 height, then width*height premultiplied
 *            blue-green-red-alpha pixels, rows top-down) and records
 *            "part image=<id> anchor=<a> x=<dx> y=<dy> width=<w> pivot=<px>,<py>
 *             [bob=<amplitude>] [period=<frames>] [side=<1|-1>]"
 *            where <a> is head_top, forehead, eyes, nose, mouth, chin, left or right (the
 *            picture's left and right), dx, dy and w are in units of the face scale (distance
 *            between the eye centres) along the head's own axes, and the pivot is the point of
 *            the image (fractions of its width and height) placed on the anchor.
 *
 * Results: 0 (or a handle > 0) on success, a negative FU_ERR_* code on failure. No function
 * throws. All functions may be called from any thread; calls are serialised internally.
 */

#ifdef __cplusplus
extern "C" {
#endif

enum {
    FU_OK = 0,
    FU_ERR_ARGUMENT = -1,  /* null pointer, bad size, unknown parameter */
    FU_ERR_BUNDLE = -2,    /* corrupt, truncated or inconsistent bundle */
    FU_ERR_KIND = -3,      /* bundle of the wrong kind for this call */
    FU_ERR_NOT_FOUND = -4, /* no such item or face */
    FU_ERR_MEMORY = -5,    /* out of memory */
    FU_ERR_LIMIT = -6      /* too many items */
};

/* Loads the tracker bundle ("v3.bundle") and resets face tracking. The model is kept for the
 * life of the process: calling again with the same bundle costs only its checksum. reserved
 * must be NULL. On failure tracking is off until a later fuSetup succeeds. */
int fuSetup(const void *trackerBundle, const void *reserved, int byteCount);

/* Makes an item from a beauty, looks or prop bundle. Returns the handle (> 0). The bytes are
 * copied; the caller may free them afterwards. */
int fuCreateItemFromPackage(const void *bundle, int byteCount);

int fuItemSetParamd(int item, const char *name, double value);
int fuItemSetParams(int item, const char *name, const char *value);
int fuItemGetParamd(int item, const char *name, double *value);

/* Draws the listed items into the frame in place. texture must be 0 (CPU frames only).
 * frameId is informational. Handles that name no item are skipped. */
int fuRenderItems(int texture, void *pixels, int width, int height, int frameId, const int *items,
                  int itemCount);

int fuDestroyItem(int item);
/* Releases every item. The tracker model stays loaded. */
int fuDestroyAllItems(void);

/* Forgets the tracked faces, so the next frame starts from a fresh detection. */
int fuResetTracking(void);

/* Number of faces tracked in the last drawn frame. */
int fuIsTracking(void);

/* Facts about face number `face` (0-based) of the last drawn frame, written to out:
 *   "landmarks"      136 floats: the 68 smoothed landmark points x0,y0,x1,y1,...
 *   "landmarks_raw"  136 floats: the same points before temporal smoothing
 *   "pose"           4 floats: eye-centre midpoint x, y, face scale (pixels), roll (radians,
 *                    positive = clockwise on screen)
 *   "anchors"        16 floats: x,y of head_top, forehead, eyes, nose, mouth, chin, left,
 *                    right, the points props are placed on
 * Returns the number of floats written, or a negative code (count too small, no such face,
 * unknown name). */
int fuGetFaceInfo(int face, const char *name, float *out, int count);

/* Milliseconds spent in the stages of the last drawn frame: tracking, smoothing, warps,
 * colour, props. Returns the number of values written (at most 5). */
int fuGetStageTimes(double *milliseconds, int count);

/* Text of the last error, copied into buffer (always NUL-terminated when size > 0). Returns
 * the length of the full text. */
int fuGetLastError(char *buffer, int size);

#ifdef __cplusplus
}
#endif
