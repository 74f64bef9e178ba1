#pragma once
// Every picture of the studio's compiled-in resource collection, by the window that shows it.
// The pictures are drawn by resources/art at build time, at 1x and 2x; sizes below are logical
// pixels. Image buttons (PushButton, ClickButton) load "<base>", "<base>_hover" and
// "<base>_press"; those three always share one size.

namespace res {

// Main window: background (translucent shadow edge around a 1070 x 670 card), the half-width
// background while the right column is hidden, the shelf under the right column.
namespace mainwindow {
constexpr char kBackground[] = ":/contentwidget/mainwidget_bg";               // 1070 x 670
constexpr char kHalfBackground[] = ":/contentwidget/lefthalf_bg";             // 710 x 670
constexpr char kRightBottom[] = ":/contentwidget/Resources/right_bottom.png"; // 320 x 100
} // namespace mainwindow

// Title bar (on the night band of the background) and tray.
namespace titlebar {
constexpr char kLogo[] = ":/contentwidget/lefttop_logo"; // 170 x 25
constexpr char kClose[] = ":/titlewidget/close_normal";  // 11 x 11, also dialogs
constexpr char kCloseHover[] = ":/titlewidget/close_normal_hover";
constexpr char kClosePress[] = ":/titlewidget/close_normal_press";
constexpr char kMini[] = ":/titlewidget/mini_normal"; // 13 x 11
constexpr char kMiniHover[] = ":/titlewidget/mini_normal_hover";
constexpr char kMiniPress[] = ":/titlewidget/mini_normal_press";
constexpr char kSettings[] = ":/titlewidget/set_normal"; // 24 x 24
constexpr char kSettingsHover[] = ":/titlewidget/set_normal_hover";
constexpr char kSettingsPress[] = ":/titlewidget/set_normal_press";
constexpr char kSettingsUpdate[] = ":/titlewidget/update_set"; // 24 x 24, with badge
constexpr char kFeedback[] = ":/titlewidget/feedback_normal";  // 24 x 24 image button
} // namespace titlebar

namespace tray {
constexpr char kIcon[] = ":/contentwidget/logologo";  // 32 x 32
constexpr char kQuit[] = ":/contentwidget/exit_logo"; // 16 x 16
} // namespace tray

// Preview host: idle stage after a slideshow, start button, right-column arrow.
namespace preview {
constexpr char kStage[] = ":/leftwidget/left_bg";              // 640 x 480
constexpr char kStartButton[] = ":/leftwidget/mashangkaibo";   // 189 x 72
constexpr char kSideArrow[] = ":/leftwidget/leftwidget_arrow"; // 20 x 80
} // namespace preview

// Tool bar under the preview: image buttons, 92 x 56 each.
namespace toolbar {
constexpr char kScreen[] = ":/leftbottom/screen_normal";
constexpr char kSound[] = ":/leftbottom/sound_normal";
constexpr char kCamera[] = ":/leftbottom/video_normal";
constexpr char kRecord[] = ":/leftbottom/record_normal";
constexpr char kPhoto[] = ":/leftbottom/photo_normal";
} // namespace toolbar

// Region capture tool bar (white, 400 x 32): image buttons.
namespace regiontools {
constexpr char kSubMode[] = ":/leftwidget/switch_subbutton";   // 92 x 26
constexpr char kMainMode[] = ":/leftwidget/switch_mainbutton"; // 92 x 26
constexpr char kQuit[] = ":/leftwidget/quit_button";           // 72 x 26
} // namespace regiontools

// Right column: the two page switches (image buttons, 150 x 76) and the page tabs (image
// buttons, 100 x 37).
namespace rightcolumn {
constexpr char kPictureSwitch[] = ":/rightbottom/huamian_normal";
constexpr char kEffectSwitch[] = ":/rightbottom/special_normal";
constexpr char kBeautyTab[] = ":/huamianwidget/beautify_normal";
constexpr char kPropTab[] = ":/huamianwidget/tietu_normal";
constexpr char kPendantTab[] = ":/texiaowidget/guajia_normal";
constexpr char kPictureTab[] = ":/huamianwidget/picture_normal";
constexpr char kSubtitleTab[] = ":/texiaowidget/zimu_normal";
constexpr char kScrollTrack[] = ":/huamianwidget/scrollbar_bg";     // 8 x 8 tile
constexpr char kScrollHandle[] = ":/huamianwidget/scrollbar_front"; // 8 x 8 tile
} // namespace rightcolumn

// Beauty page with its filter grid.
namespace beauty {
constexpr char kHeader[] = ":/huamianwidget/human_beautify";         // 96 x 20
constexpr char kRestore[] = ":/huamianwidget/recoverdefault_normal"; // 84 x 24 image button
constexpr char kWhiten[] = ":/huamianwidget/meibai";                 // 64 x 28
constexpr char kSmooth[] = ":/huamianwidget/mopi";                   // 64 x 28
constexpr char kSlim[] = ":/huamianwidget/shoulian";                 // 64 x 28
constexpr char kEyes[] = ":/huamianwidget/dayan";                    // 64 x 28
constexpr char kSliderRest[] = ":/huamianwidget/slider_1";           // 8 x 4 tile
constexpr char kSliderDone[] = ":/huamianwidget/slider_2";           // 8 x 4 tile
constexpr char kSliderKnob[] = ":/huamianwidget/slider_3";           // 12 x 12
constexpr char kFilterHeader[] = ":/huamianwidget/zhinenglvjing";    // 96 x 20
constexpr char kPreviousGrey[] = ":/huamianwidget/left_grey";        // 30 x 16
constexpr char kPrevious[] = ":/huamianwidget/left_normal";          // 30 x 16
constexpr char kNextGrey[] = ":/huamianwidget/right_grey";           // 30 x 16
constexpr char kNext[] = ":/huamianwidget/right_normal";             // 30 x 16
constexpr char kFilterFrame[] = ":/huamianwidget/lvjing_front";      // 80 x 80, over tiles
} // namespace beauty

// The tile pictures themselves (80 x 80, drawn by tools/tiles) are named by the effect
// catalogues, effects/EffectCatalogues.h: filterAt/propAt/pendantAt(i)->tilePicture.
namespace props {
constexpr char kTileFrame[] = ":/huamianwidget/tietu_front"; // 80 x 80, over tiles
} // namespace props

namespace pendants {
constexpr char kTileFrame[] = ":/texiaowidget/guard_front"; // 80 x 80, over tiles
constexpr char kHeader[] = ":/texiaowidget/myeffect";       // 96 x 20
constexpr char kSlot[] = ":/texiaowidget/Resources/texiaowidget/guajianwidget/kuang-normal.png";
constexpr char kSlotHover[] =
    ":/texiaowidget/Resources/texiaowidget/guajianwidget/kuang-hover.png"; // 83 x 46 both
} // namespace pendants

// Subtitle page: combo-box arrow and the on/off switch (shared with the sound panel).
namespace subtitle {
constexpr char kComboArrow[] = ":/texiaowidget/zimu_arrow";                 // 12 x 8
constexpr char kSwitchOn[] = ":/yinxiao/Resources/yinixao/quick-blue.png";  // 46 x 16
constexpr char kSwitchOff[] = ":/yinxiao/Resources/yinixao/quick-grey.png"; // 46 x 16
} // namespace subtitle

// Picture slideshow page: image buttons and the list's hover wash.
namespace pictures {
constexpr char kAdd[] = ":/huamianwidget/btnadd_normal";      // 64 x 28
constexpr char kDelete[] = ":/huamianwidget/btn_del_normal";  // 64 x 28
constexpr char kClear[] = ":/huamianwidget/btnclear_normal";  // 64 x 28
constexpr char kPlay[] = ":/huamianwidget/btnplay_normal";    // 96 x 28, _press: running
constexpr char kItemHover[] = ":/huamianwidget/tupian_hover"; // 80 x 80 tile
} // namespace pictures

// Capture settings dialog (382 x 365).
namespace settings {
constexpr char kBackground[] = ":/set/Resources/set/box-set.png";             // 382 x 365
constexpr char kUpload[] = ":/set/Resources/set/upload-normal.png";           // 60 x 20, feedback
constexpr char kChangePicture[] = ":/set/Resources/set/change-picture.png";   // 60 x 20
constexpr char kUpdateCheck[] = ":/set/Resources/set/update-check.png";       // 60 x 20
constexpr char kMirrorBoth[] = ":/set/Resources/set/frame-shuang-normal.png"; // 74 x 95 each
constexpr char kMirrorBothOn[] = ":/set/Resources/set/frame-shuang-hover.png";
constexpr char kMirrorLeftRight[] = ":/set/Resources/set/frame-level-normal.png";
constexpr char kMirrorLeftRightOn[] = ":/set/Resources/set/frame-level-hover.png";
constexpr char kMirrorUpDown[] = ":/set/Resources/set/frame-vertical-normal.png";
constexpr char kMirrorUpDownOn[] = ":/set/Resources/set/frame-vertical-hover.png";
} // namespace settings

// Sound panel (348 x 252, white): effect buttons; the switch is subtitle::kSwitchOn/Off.
namespace sound {
constexpr char kEffect[] = ":/yinxiao/Resources/yinixao/box-normal.png";     // 88 x 24
constexpr char kEffectHover[] = ":/yinxiao/Resources/yinixao/box-hover.png"; // 88 x 24
} // namespace sound

// Photo dialog (337 x 368).
namespace photo {
constexpr char kBackground[] = ":/submitwidget/submit_bk"; // 337 x 368
constexpr char kStore[] = ":/submitwidget/submit_submit";  // 80 x 30, "确定"
constexpr char kCancel[] = ":/submitwidget/submit_cancel"; // 80 x 30, "取消"
} // namespace photo

// Message box (337 x 154) and feedback dialog (380 x 300 or 400) share one background.
namespace message {
constexpr char kBackground[] = ":/texiaowidget/guaijian_bg";                 // 380 x 300, stretched
constexpr char kConfirm[] = ":/contentwidget/Resources/set/btn-confirm.png"; // 80 x 30
} // namespace message

// Update prompt (421 x 435).
namespace update {
constexpr char kBackground[] = ":/set/Resources/set/xinbanben.png";              // 421 x 435
constexpr char kLatestBackground[] = ":/set/Resources/set/xinbanben-latest.png"; // 421 x 435
constexpr char kUpdate[] = ":/contentwidget/Resources/set/btn-update.png";       // 104 x 30
} // namespace update

// First-run guide (1000 x 620, two pages on one strip).
namespace guide {
constexpr char kSettingsPage[] = ":/guide/Resources/guide/guide_set.png"; // 1000 x 620
constexpr char kEffectsPage[] = ":/guide/Resources/guide/guide_pic.png";  // 1000 x 620
constexpr char kNext[] = ":/guide/Resources/guide/next.png";              // 90 x 41
constexpr char kIKnow[] = ":/guide/Resources/guide/iknow.png";            // 106 x 41
} // namespace guide

// Suffixes of the image-button states.
constexpr char kHoverSuffix[] = "_hover";
constexpr char kPressSuffix[] = "_press";

// Bases that image buttons load with both state suffixes.
constexpr const char *kButtonBases[] = {
    toolbar::kScreen,           toolbar::kSound,          toolbar::kCamera,
    toolbar::kRecord,           toolbar::kPhoto,          regiontools::kSubMode,
    regiontools::kMainMode,     regiontools::kQuit,       rightcolumn::kPictureSwitch,
    rightcolumn::kEffectSwitch, rightcolumn::kBeautyTab,  rightcolumn::kPropTab,
    rightcolumn::kPendantTab,   rightcolumn::kPictureTab, rightcolumn::kSubtitleTab,
    titlebar::kFeedback,        beauty::kRestore,         pictures::kAdd,
    pictures::kDelete,          pictures::kClear,         pictures::kPlay,
    titlebar::kClose,           titlebar::kMini,          titlebar::kSettings,
};

// Every single picture named above (button states come from kButtonBases).
constexpr const char *kPictures[] = {
    mainwindow::kBackground,
    mainwindow::kHalfBackground,
    mainwindow::kRightBottom,
    titlebar::kLogo,
    titlebar::kSettingsUpdate,
    tray::kIcon,
    tray::kQuit,
    preview::kStage,
    preview::kStartButton,
    preview::kSideArrow,
    rightcolumn::kScrollTrack,
    rightcolumn::kScrollHandle,
    beauty::kHeader,
    beauty::kWhiten,
    beauty::kSmooth,
    beauty::kSlim,
    beauty::kEyes,
    beauty::kSliderRest,
    beauty::kSliderDone,
    beauty::kSliderKnob,
    beauty::kFilterHeader,
    beauty::kPreviousGrey,
    beauty::kPrevious,
    beauty::kNextGrey,
    beauty::kNext,
    beauty::kFilterFrame,
    props::kTileFrame,
    pendants::kTileFrame,
    pendants::kHeader,
    pendants::kSlot,
    pendants::kSlotHover,
    subtitle::kComboArrow,
    subtitle::kSwitchOn,
    subtitle::kSwitchOff,
    pictures::kItemHover,
    settings::kBackground,
    settings::kUpload,
    settings::kChangePicture,
    settings::kUpdateCheck,
    settings::kMirrorBoth,
    settings::kMirrorBothOn,
    settings::kMirrorLeftRight,
    settings::kMirrorLeftRightOn,
    settings::kMirrorUpDown,
    settings::kMirrorUpDownOn,
    sound::kEffect,
    sound::kEffectHover,
    photo::kBackground,
    photo::kStore,
    photo::kCancel,
    message::kBackground,
    message::kConfirm,
    update::kBackground,
    update::kLatestBackground,
    update::kUpdate,
    guide::kSettingsPage,
    guide::kEffectsPage,
    guide::kNext,
    guide::kIKnow,
};

} // namespace res
