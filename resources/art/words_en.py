"""English words of the studio art, by the Chinese text they stand in for.

make_art.py draws every picture twice: in Chinese, the program's own language, and in English.
Pictures whose English drawing differs (those with words in them) go into the collection a second
time, marked for English locales, under the same resource path; Qt picks them when the program
runs in English. A Chinese text without an entry here stops the build.
"""

WORDS = {
    # window and title bar
    "Vantorelle 直播伴侣": "Vantorelle Helper",
    "直播伴侣": "Helper",
    # idle stage and start button
    "镜头已就位，随时可以开播": "Camera ready, go live any time",
    "美颜 · 滤镜 · 贴图 · 挂件 · 字幕": "Beauty · Filters · Props · Pendants · Subtitles",
    "马上开播": "Go Live",
    # region tools and tool bar
    "画中画": "Small",
    "主画面": "Main",
    "退出": "Quit",
    "屏幕": "Screen",
    "音效": "Sounds",
    "摄像头": "Camera",
    "拍照": "Photo",
    "录制": "Record",
    "录制中": "Recording",
    # page switches, tabs and headers of the right column
    "画面": "Picture",
    "美颜·贴图·挂件": "Beauty · Props",
    "特效": "Effects",
    "图片轮播·字幕": "Slides · Subtitle",
    "美颜": "Beauty",
    "贴图": "Props",
    "挂件": "Pendants",
    "图片": "Slides",
    "字幕": "Subtitle",
    "人像美颜": "Face",
    "智能滤镜": "Filters",
    "我的特效": "My Effects",
    "恢复默认": "Reset",
    "美白": "Whiten",
    "磨皮": "Smooth",
    "瘦脸": "Slim",
    "大眼": "Eyes",
    "添加": "Add",
    "删除": "Delete",
    "清空": "Clear",
    "开始播放": "Play",
    "停止播放": "Stop",
    # dialogs
    "设置": "Settings",
    "已是最新版本": "You're up to date",
    "感谢您一直使用 Vantorelle 直播伴侣": "Thank you for using Vantorelle Helper",
    "发现新版本": "New version",
    "更流畅的美颜，更多好玩的特效": "Smoother beauty, more fun effects",
    "上传": "Upload",
    "更换": "Change",
    "检查": "Check",
    "双向镜像": "Both",
    "水平镜像": "Horizontal",
    "垂直镜像": "Vertical",
    "确定": "OK",
    "取消": "Cancel",
    "立即升级": "Update now",
    "开": "ON",
    "关": "OFF",
    # first-run guide
    "Vantorelle 直播伴侣 · 新手引导": "Vantorelle Helper · Getting started",
    "第一步": "STEP 1",
    "先把摄像头设置好": "Set up your camera first",
    "点击标题栏右上角的齿轮，选择摄像头、采集尺寸和镜像方向。":
        "Click the gear at the top right to choose the camera, size and mirroring.",
    "点这里设置": "Click here",
    "选择要使用的设备": "Choose the device to use",
    "采集尺寸": "Capture size",
    "640 × 480 或更高清晰度": "640 × 480 or sharper",
    "画面镜像": "Mirroring",
    "水平、垂直或双向翻转": "Flip horizontally, vertically or both",
    "第二步": "STEP 2",
    "装扮画面，马上开播": "Dress up your picture, go live",
    "在右侧选择美颜、滤镜、贴图和挂件，加上字幕或图片轮播；":
        "Pick beauty, filters, props and pendants on the right, add a subtitle or slides;",
    "点击预览中的“马上开播”，直播软件里选择 Vantorelle 直播伴侣 摄像头。":
        'press "Go Live", then pick the camera "Vantorelle直播伴侣" in your streaming app.',
    "美颜滤镜": "Beauty & filters",
    "美白 · 磨皮 · 瘦脸 · 大眼": "Whiten · Smooth · Slim · Eyes",
    "贴图挂件": "Props & pendants",
    "跟随人脸的萌趣贴图": "Cute props that follow your face",
    "字幕图片": "Subtitles & slides",
    "滚动字幕与图片轮播": "A scrolling subtitle and a slideshow",
    "下一步": "Next",
    "我知道了": "Got it",
}
