<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CapScreenToolWidget</name>
    <message>
        <source>桌面作为小画面</source>
        <translation>Desktop as the small picture</translation>
    </message>
    <message>
        <source>桌面作为主画面</source>
        <translation>Desktop as the main picture</translation>
    </message>
    <message>
        <source>结束桌面采集</source>
        <translation>Stop desktop capture</translation>
    </message>
</context>
<context>
    <name>CapSetDlg</name>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>选择摄像头</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>采集</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>画面调整</source>
        <translation>Mirror</translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>当前版本v1.1.4</source>
        <translation>Current v1.1.4</translation>
    </message>
    <message>
        <source>有新版本！</source>
        <translation>New version!</translation>
    </message>
    <message>
        <source>检查新版本</source>
        <translation>Check for updates</translation>
    </message>
    <message>
        <source>选择无画面时显示的图片</source>
        <translation>Choose the picture shown while no source runs</translation>
    </message>
    <message>
        <source>没有检测到摄像头，请连接摄像头后再试！</source>
        <translation>No camera found. Connect a camera and try again!</translation>
    </message>
    <message>
        <source>选择图片</source>
        <translation>Choose a picture</translation>
    </message>
    <message>
        <source>图片文件(*.bmp *.jpg *.png)</source>
        <translation>Pictures (*.bmp *.jpg *.png)</translation>
    </message>
    <message>
        <source>无法读取这张图片，请换一张</source>
        <translation>This picture cannot be read. Please choose another one.</translation>
    </message>
    <message>
        <source>正在检查…</source>
        <translation>Checking…</translation>
    </message>
    <message>
        <source>检查更新失败，请稍后再试</source>
        <translation>Checking for updates failed. Please try again later.</translation>
    </message>
    <message>
        <source>双向镜像</source>
        <translation>Mirror both ways</translation>
    </message>
    <message>
        <source>水平镜像</source>
        <translation>Mirror horizontally</translation>
    </message>
    <message>
        <source>垂直镜像</source>
        <translation>Mirror vertically</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>EffectCatalogues</name>
    <message>
        <source>日系</source>
        <translation>Japanese</translation>
    </message>
    <message>
        <source>阳光</source>
        <translation>Sunny</translation>
    </message>
    <message>
        <source>粉色</source>
        <translation>Pink</translation>
    </message>
    <message>
        <source>自然</source>
        <translation>Natural</translation>
    </message>
    <message>
        <source>温暖</source>
        <translation>Warm</translation>
    </message>
    <message>
        <source>女神</source>
        <translation>Goddess</translation>
    </message>
    <message>
        <source>红茶</source>
        <translation>Red Tea</translation>
    </message>
    <message>
        <source>清爽</source>
        <translation>Fresh</translation>
    </message>
    <message>
        <source>樱花</source>
        <translation>Sakura</translation>
    </message>
    <message>
        <source>网红</source>
        <translation>Influencer</translation>
    </message>
    <message>
        <source>黑白</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>小狗</source>
        <translation>Puppy</translation>
    </message>
    <message>
        <source>五彩皇冠</source>
        <translation>Crown</translation>
    </message>
    <message>
        <source>麋鹿</source>
        <translation>Deer</translation>
    </message>
    <message>
        <source>兔子</source>
        <translation>Bunny</translation>
    </message>
    <message>
        <source>长颈鹿</source>
        <translation>Giraffe</translation>
    </message>
    <message>
        <source>心情气泡</source>
        <translation>Bubbles</translation>
    </message>
    <message>
        <source>公主皇冠</source>
        <translation>Princess</translation>
    </message>
    <message>
        <source>花环</source>
        <translation>Garland</translation>
    </message>
    <message>
        <source>黄鼻子</source>
        <translation>Yellow Nose</translation>
    </message>
    <message>
        <source>小兔吃萝卜</source>
        <translation>Carrot</translation>
    </message>
    <message>
        <source>海豚</source>
        <translation>Dolphin</translation>
    </message>
    <message>
        <source>长颈鹿2</source>
        <translation>Giraffe 2</translation>
    </message>
    <message>
        <source>蝴蝶结</source>
        <translation>Bow</translation>
    </message>
    <message>
        <source>点关注</source>
        <translation>Follow Me</translation>
    </message>
    <message>
        <source>陪伴你</source>
        <translation>With You</translation>
    </message>
    <message>
        <source>抱抱</source>
        <translation>Hugs</translation>
    </message>
    <message>
        <source>土豪</source>
        <translation>Big Spender</translation>
    </message>
    <message>
        <source>守护</source>
        <translation>Guardian</translation>
    </message>
    <message>
        <source>我最美</source>
        <translation>Gorgeous</translation>
    </message>
</context>
<context>
    <name>EngineMessage</name>
    <message>
        <source>美颜资源文件缺失或已损坏：%1
相关的美颜效果将不可用，请重新安装程序。</source>
        <translation>An effect file is missing or damaged: %1
Its effects are off. Please reinstall the program.</translation>
    </message>
    <message>
        <source>人脸跟踪资源文件缺失或已损坏：%1
摄像头照常工作，但人脸特效（瘦脸、大眼和道具）将不可用，请重新安装程序。</source>
        <translation>The face-tracking file is missing or damaged: %1
The camera works, but slim face, big eyes and props are off. Please reinstall.</translation>
    </message>
    <message>
        <source>您的电脑显卡驱动版本过低, 请升级显卡驱动之后再来使用!</source>
        <translation>Your graphics driver is too old. Please update it and start the program again!</translation>
    </message>
    <message>
        <source>摄像头已在别处使用了！</source>
        <translation>The camera is in use by another program!</translation>
    </message>
    <message>
        <source>加载动态库失败！</source>
        <translation>The recording library could not be loaded!</translation>
    </message>
    <message>
        <source>读取共享内存画面的程序收不到画面：它用的共享内存已被其他用户占用，为免画面被他人读取或改写，本次不使用它（%1）。</source>
        <translation>Shared-memory readers get no picture: the shared memory belongs to another user, so it is not used, to keep others from reading or changing the picture (%1).</translation>
    </message>
    <message>
        <source>读取共享内存画面的程序收不到画面：它用的共享内存对其他用户开放且无法收紧权限，本次不使用它（%1）。</source>
        <translation>Shared-memory readers get no picture: the shared memory is open to other users and cannot be closed to them, so it is not used (%1).</translation>
    </message>
    <message>
        <source>读取共享内存画面的程序收不到画面：它用的共享内存名称被一个不是共享内存的文件占用，本次不使用它（%1）。</source>
        <translation>Shared-memory readers get no picture: its name is taken by a file that is not shared memory, so it is not used (%1).</translation>
    </message>
    <message>
        <source>读取共享内存画面的程序收不到画面：它用的共享内存无法建立（%1）。</source>
        <translation>Shared-memory readers get no picture: the shared memory could not be created (%1).</translation>
    </message>
    <message>
        <source>磁盘空间不足，录制已停止</source>
        <translation>Not enough disk space; recording stopped</translation>
    </message>
    <message>
        <source>录像文件超过了系统允许的大小，录制已停止</source>
        <translation>The recording grew larger than the system allows; recording stopped</translation>
    </message>
    <message>
        <source>设置文件无法读取（%1），本次运行使用默认设置，所做的更改不会保存，原文件保持不变：%2</source>
        <translation>The settings file cannot be read (%1). This run uses the default settings, changes are not saved, and the file is left as it is: %2</translation>
    </message>
</context>
<context>
    <name>GuajianWidget</name>
    <message>
        <source>最多显示3种挂件!</source>
        <translation>Up to 3 pendants can be shown!</translation>
    </message>
    <message>
        <source>移除这个挂件</source>
        <translation>Remove this pendant</translation>
    </message>
</context>
<context>
    <name>HelpFeedbackWidget</name>
    <message>
        <source>问题反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>请说说您在使用中遇到的问题</source>
        <translation>Tell us about the problem you ran into</translation>
    </message>
    <message>
        <source>请留下您的手机/邮箱/QQ,方便我们联系您</source>
        <translation>Your phone, e-mail or QQ, so we can reach you</translation>
    </message>
    <message>
        <source>   问题描述</source>
        <translation>   Problem</translation>
    </message>
    <message>
        <source>   图片描述</source>
        <translation>   Picture</translation>
    </message>
    <message>
        <source>   联系方式</source>
        <translation>   Contact</translation>
    </message>
    <message>
        <source>请输入您遇到的问题!</source>
        <translation>Please describe the problem!</translation>
    </message>
    <message>
        <source>反馈内容不能超过一百个文字!</source>
        <translation>The description cannot be longer than 100 characters!</translation>
    </message>
    <message>
        <source>请输入您的qq号，方便我们修复后联系您!</source>
        <translation>Please leave your contact details so we can reach you after the fix!</translation>
    </message>
    <message>
        <source>反馈联系方式不能超过一百个文字!</source>
        <translation>The contact details cannot be longer than 100 characters!</translation>
    </message>
    <message>
        <source>上传图片错误，请重新上传！</source>
        <translation>The picture could not be read. Please choose it again!</translation>
    </message>
    <message>
        <source>上传图片大小不能超过1M！</source>
        <translation>The picture cannot be larger than 1 MB!</translation>
    </message>
    <message>
        <source>选择图片</source>
        <translation>Choose a picture</translation>
    </message>
    <message>
        <source>图片文件(*.bmp *.jpg *.png)</source>
        <translation>Pictures (*.bmp *.jpg *.png)</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>问题描述</source>
        <translation>Problem</translation>
    </message>
    <message>
        <source>联系方式</source>
        <translation>Contact</translation>
    </message>
    <message>
        <source>上传</source>
        <translation>Upload</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>ItemWidget</name>
    <message>
        <source>滤镜</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>贴图</source>
        <translation>Prop</translation>
    </message>
    <message>
        <source>挂件</source>
        <translation>Pendant</translation>
    </message>
</context>
<context>
    <name>LeftBottomWidget</name>
    <message>
        <source>没有检测到摄像头，请连接摄像头后再试！</source>
        <translation>No camera found. Connect a camera and try again!</translation>
    </message>
    <message>
        <source>屏幕</source>
        <translation>Screen</translation>
    </message>
    <message>
        <source>音效</source>
        <translation>Sounds</translation>
    </message>
    <message>
        <source>摄像头</source>
        <translation>Camera</translation>
    </message>
    <message>
        <source>录制</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>拍照</source>
        <translation>Photo</translation>
    </message>
</context>
<context>
    <name>LeftTopWidget</name>
    <message>
        <source>马上开播</source>
        <translation>Go Live</translation>
    </message>
    <message>
        <source>显示或隐藏右侧栏</source>
        <translation>Show or hide the right column</translation>
    </message>
</context>
<context>
    <name>MainWidget</name>
    <message>
        <source>录像未能保存到所选位置（%1），原文件保留在：%2</source>
        <translation>The recording could not be saved to the chosen place (%1). It is kept in: %2</translation>
    </message>
</context>
<context>
    <name>MeihuaWidget</name>
    <message>
        <source>恢复默认</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>美白、磨皮、瘦脸、大眼都回到零</source>
        <translation>Whiten, smooth, slim and eyes go back to zero</translation>
    </message>
</context>
<context>
    <name>OutputStatusLine</name>
    <message>
        <source>%1 fps</source>
        <translation>%1 fps</translation>
    </message>
    <message>
        <source>%1 fps · %2 ms CPU/帧</source>
        <translation>%1 fps · %2 ms CPU/frame</translation>
    </message>
</context>
<context>
    <name>PhotoFile</name>
    <message>
        <source>请选择照片的保存位置！</source>
        <translation>Please choose where to save the photo!</translation>
    </message>
    <message>
        <source>不支持保存为%1格式，请选择JPG、PNG或BMP格式！</source>
        <translation>%1 files are not supported. Please choose JPG, PNG or BMP!</translation>
    </message>
    <message>
        <source>没有可以保存的画面！</source>
        <translation>There is no picture to save!</translation>
    </message>
    <message>
        <source>照片保存失败：%1</source>
        <translation>The photo could not be saved: %1</translation>
    </message>
</context>
<context>
    <name>PortalScreenCast</name>
    <message>
        <source>没有会话总线（D-Bus），无法请求桌面画面。</source>
        <translation>There is no session bus (D-Bus), so the desktop&apos;s picture cannot be requested.</translation>
    </message>
    <message>
        <source>桌面没有提供屏幕共享服务（xdg-desktop-portal）：%1</source>
        <translation>The desktop offers no screen-sharing service (xdg-desktop-portal): %1</translation>
    </message>
    <message>
        <source>桌面的屏幕共享服务不提供屏幕或窗口画面。</source>
        <translation>The desktop&apos;s screen-sharing service offers neither screens nor windows.</translation>
    </message>
    <message>
        <source>屏幕共享服务拒绝了请求（%1：%2）</source>
        <translation>The screen-sharing service refused the request (%1: %2)</translation>
    </message>
    <message>
        <source>屏幕共享服务没有给出画面连接（%1）</source>
        <translation>The screen-sharing service gave no picture connection (%1)</translation>
    </message>
    <message>
        <source>无效</source>
        <translation>invalid</translation>
    </message>
    <message>
        <source>无法接收画面连接。</source>
        <translation>The picture connection could not be received.</translation>
    </message>
    <message>
        <source>已取消屏幕共享。</source>
        <translation>Screen sharing was cancelled.</translation>
    </message>
    <message>
        <source>屏幕共享没有开始。</source>
        <translation>Screen sharing did not start.</translation>
    </message>
    <message>
        <source>屏幕共享服务没有建立会话。</source>
        <translation>The screen-sharing service did not set up a session.</translation>
    </message>
    <message>
        <source>屏幕共享服务没有给出画面。</source>
        <translation>The screen-sharing service gave no picture.</translation>
    </message>
</context>
<context>
    <name>RecordQuitDlg</name>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>正在录制，确定要退出吗？</source>
        <translation>Recording is in progress. Quit anyway?</translation>
    </message>
    <message>
        <source>退出时录制将停止，录像保存在：
%1</source>
        <translation>Quitting stops the recording. It is kept in:
%1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>RecordWork</name>
    <message>
        <source>上一段录像还在保存，请稍后再录制！</source>
        <translation>The last recording is still being saved. Please record again in a moment!</translation>
    </message>
    <message>
        <source>录制意外结束</source>
        <translation>the recording ended unexpectedly</translation>
    </message>
    <message>
        <source>录制已停止：%1</source>
        <translation>Recording stopped: %1</translation>
    </message>
    <message>
        <source>录制已停止：%1
已录制的内容可以保存。</source>
        <translation>Recording stopped: %1
What was recorded can be saved.</translation>
    </message>
    <message>
        <source>请选择保存路径</source>
        <translation>Choose where to save</translation>
    </message>
    <message>
        <source>正在保存录像……</source>
        <translation>Saving the recording…</translation>
    </message>
    <message>
        <source>保存录像</source>
        <translation>Saving the recording</translation>
    </message>
    <message>
        <source>录像已保存在视频文件夹：
%1</source>
        <translation>The recording is saved in the video folder:
%1</translation>
    </message>
    <message>
        <source>录像未能保存（%1），录像保留在：
%2</source>
        <translation>The recording could not be saved (%1). It is kept in:
%2</translation>
    </message>
    <message>
        <source>没有找到可以保存的录像！</source>
        <translation>No recording to save was found!</translation>
    </message>
    <message>
        <source>没有检测到麦克风，这段录像将没有声音。</source>
        <translation>No microphone found; this recording will have no sound.</translation>
    </message>
</context>
<context>
    <name>RecordingBadge</name>
    <message>
        <source>录制时间： %1 : %2 : %3</source>
        <translation>Recording  %1 : %2 : %3</translation>
    </message>
</context>
<context>
    <name>RegionCapture</name>
    <message>
        <source>无法读取桌面共享的画面。</source>
        <translation>The shared desktop picture cannot be read.</translation>
    </message>
</context>
<context>
    <name>RightBottomWidget</name>
    <message>
        <source>画面</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>特效</source>
        <translation>Effects</translation>
    </message>
</context>
<context>
    <name>RightTopHMWidget</name>
    <message>
        <source>美颜</source>
        <translation>Beauty</translation>
    </message>
    <message>
        <source>贴图</source>
        <translation>Props</translation>
    </message>
    <message>
        <source>挂件</source>
        <translation>Pendants</translation>
    </message>
</context>
<context>
    <name>RightTopTXWidget</name>
    <message>
        <source>图片</source>
        <translation>Slides</translation>
    </message>
    <message>
        <source>字幕</source>
        <translation>Subtitle</translation>
    </message>
</context>
<context>
    <name>ScreenGrabber</name>
    <message>
        <source>没有可以采集的桌面。</source>
        <translation>There is no desktop to capture.</translation>
    </message>
</context>
<context>
    <name>SliderWidget</name>
    <message>
        <source>美白</source>
        <translation>Whiten</translation>
    </message>
    <message>
        <source>磨皮</source>
        <translation>Smooth</translation>
    </message>
    <message>
        <source>瘦脸</source>
        <translation>Slim</translation>
    </message>
    <message>
        <source>大眼</source>
        <translation>Eyes</translation>
    </message>
</context>
<context>
    <name>StartupNotices</name>
    <message>
        <source>上次录制意外中断，视频已保存到：%1</source>
        <translation>The last recording was cut short; the video was saved to: %1</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
</context>
<context>
    <name>StudioStyle</name>
    <message>
        <source>Vantorelle直播伴侣</source>
        <translation>Vantorelle Helper</translation>
    </message>
</context>
<context>
    <name>SubmitDlg</name>
    <message>
        <source>拍照</source>
        <translation>Photo</translation>
    </message>
    <message>
        <source>请选择保存路径</source>
        <translation>Choose where to save</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>拍下的照片</source>
        <translation>The photo taken</translation>
    </message>
</context>
<context>
    <name>SubmitThread</name>
    <message>
        <source>反馈提交成功!</source>
        <translation>Feedback sent!</translation>
    </message>
    <message>
        <source>反馈提交失败!</source>
        <translation>The feedback could not be sent!</translation>
    </message>
</context>
<context>
    <name>SubtitleSettings</name>
    <message>
        <source>欢迎来到我的直播间！</source>
        <translation>Welcome to my live stream!</translation>
    </message>
</context>
<context>
    <name>TitleWidget</name>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>问题反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>设置（有新版本）</source>
        <translation>Settings (new version available)</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
</context>
<context>
    <name>TrayMenu</name>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>显示主界面</source>
        <translation>Show the studio</translation>
    </message>
</context>
<context>
    <name>TuPianWidget</name>
    <message>
        <source>添加图片</source>
        <translation>Add pictures</translation>
    </message>
    <message>
        <source>清空列表</source>
        <translation>Clear the list</translation>
    </message>
    <message>
        <source>播放 / 停止</source>
        <translation>Play / Stop</translation>
    </message>
    <message>
        <source>删除选中的图片</source>
        <translation>Delete the selected picture</translation>
    </message>
    <message>
        <source>请选择图片</source>
        <translation>Choose pictures</translation>
    </message>
    <message>
        <source>图片文件(*.bmp *.jpg *.png)</source>
        <translation>Pictures (*.bmp *.jpg *.png)</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>cannot be read</translation>
    </message>
    <message>
        <source>%1
%2：文件已损坏或不是图片</source>
        <translation>%1
%2: the file is damaged or not a picture</translation>
    </message>
    <message>
        <source>有图片无法读取（文件已损坏或不是图片），已在列表中标出，播放时跳过。</source>
        <translation>Some pictures cannot be read (damaged files or not pictures). They are marked in the list and skipped when playing.</translation>
    </message>
    <message>
        <source>图片列表</source>
        <translation>Picture list</translation>
    </message>
</context>
<context>
    <name>VirtualCameraIndicator</name>
    <message>
        <source>虚拟摄像头未开启</source>
        <translation>Virtual camera off</translation>
    </message>
    <message>
        <source>虚拟摄像头：%1</source>
        <translation>Virtual camera: %1</translation>
    </message>
    <message>
        <source>v4l2loopback 设备 %1 正在输出画面。</source>
        <translation>The v4l2loopback device %1 is sending the picture.</translation>
    </message>
    <message>
        <source>（节点 %1）</source>
        <translation> (node %1)</translation>
    </message>
    <message>
        <source>PipeWire 摄像头“%1”%2正在输出画面。</source>
        <translation>The PipeWire camera “%1”%2 is sending the picture.</translation>
    </message>
    <message>
        <source>在直播或通话程序的摄像头列表中选择“Vantorelle直播伴侣”。</source>
        <translation>Choose “Vantorelle直播伴侣” in the camera list of your streaming or call program.</translation>
    </message>
    <message>
        <source>没有可用的虚拟摄像头，其他程序还看不到这里的画面。
加载 v4l2loopback 模块后重新启动本程序：
%1
或在运行 PipeWire 的桌面上使用 PipeWire 摄像头（浏览器、OBS Studio 可直接选用）。</source>
        <translation>No virtual camera is available, so other programs cannot see this picture yet.
Load the v4l2loopback module and start this program again:
%1
Or use the PipeWire camera on a desktop that runs PipeWire (browsers and OBS Studio can choose it directly).</translation>
    </message>
</context>
<context>
    <name>WelcomeWidget</name>
    <message>
        <source>欢迎使用</source>
        <translation>Welcome</translation>
    </message>
    <message>
        <source>下一步</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>我知道了</source>
        <translation>Got it</translation>
    </message>
</context>
<context>
    <name>ZimuWidget</name>
    <message>
        <source>吐槽两句吧, 老板</source>
        <translation>Type your subtitle here</translation>
    </message>
    <message>
        <source>底部</source>
        <translation>Bottom</translation>
    </message>
    <message>
        <source>中部</source>
        <translation>Middle</translation>
    </message>
    <message>
        <source>顶部</source>
        <translation>Top</translation>
    </message>
    <message>
        <source>半透明</source>
        <translation>Translucent</translation>
    </message>
    <message>
        <source>透明</source>
        <translation>Transparent</translation>
    </message>
    <message>
        <source>不透明</source>
        <translation>Opaque</translation>
    </message>
    <message>
        <source>微软雅黑</source>
        <translation>Microsoft YaHei</translation>
    </message>
    <message>
        <source>黑体</source>
        <translation>SimHei</translation>
    </message>
    <message>
        <source>华中新魏</source>
        <translation>STXinwei</translation>
    </message>
    <message>
        <source>宋体</source>
        <translation>SimSun</translation>
    </message>
    <message>
        <source>静止</source>
        <translation>Still</translation>
    </message>
    <message>
        <source>从左到右</source>
        <translation>Left to right</translation>
    </message>
    <message>
        <source>从右到左</source>
        <translation>Right to left</translation>
    </message>
    <message>
        <source>字幕内容      </source>
        <translation>Text</translation>
    </message>
    <message>
        <source>字幕开关</source>
        <translation>Subtitle</translation>
    </message>
    <message>
        <source>显示位置</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>背景透明</source>
        <translation>Opacity</translation>
    </message>
    <message>
        <source>字幕字体</source>
        <translation>Font</translation>
    </message>
    <message>
        <source>字幕字号</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>字幕颜色</source>
        <translation>Text color</translation>
    </message>
    <message>
        <source>背景颜色</source>
        <translation>Back color</translation>
    </message>
    <message>
        <source>滚动方向</source>
        <translation>Scrolling</translation>
    </message>
    <message>
        <source>输入文字不能超过30字</source>
        <translation>The subtitle cannot be longer than 30 characters</translation>
    </message>
</context>
<context>
    <name>ZnlvjingWidget</name>
    <message>
        <source>上一页</source>
        <translation>Previous page</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Next page</translation>
    </message>
</context>
<context>
    <name>message_widget</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>update_widget</name>
    <message>
        <source>版本更新</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>当前版本已为最新版本，无需升级</source>
        <translation>You have the latest version; no update is needed</translation>
    </message>
    <message>
        <source>检测的新版本Vantorelle%1，是否升级？</source>
        <translation>Vantorelle %1 is available. Update now?</translation>
    </message>
    <message>
        <source>建议升级到新版本Vantorelle%1</source>
        <translation>Please update to Vantorelle %1</translation>
    </message>
    <message>
        <source>下载地址无效，请稍后再试！</source>
        <translation>The download address is not valid. Please try again later!</translation>
    </message>
    <message>
        <source>更新说明</source>
        <translation>What&apos;s new</translation>
    </message>
    <message>
        <source>立即升级</source>
        <translation>Update now</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>yinxiao_widget</name>
    <message>
        <source>1  笑声</source>
        <translation>1  Laughter</translation>
    </message>
    <message>
        <source>2  欢呼</source>
        <translation>2  Cheers</translation>
    </message>
    <message>
        <source>3  起哄</source>
        <translation>3  Heckle</translation>
    </message>
    <message>
        <source>4  耳光</source>
        <translation>4  Slap</translation>
    </message>
    <message>
        <source>5  搞怪</source>
        <translation>5  Goofy</translation>
    </message>
    <message>
        <source>6  汗颜</source>
        <translation>6  Awkward</translation>
    </message>
    <message>
        <source>7  亲嘴</source>
        <translation>7  Kiss</translation>
    </message>
    <message>
        <source>8  前奏</source>
        <translation>8  Intro</translation>
    </message>
    <message>
        <source>9  欢快</source>
        <translation>9  Cheerful</translation>
    </message>
    <message>
        <source>音效</source>
        <translation>Sound effects</translation>
    </message>
    <message>
        <source>现场效果</source>
        <translation>Live sounds</translation>
    </message>
    <message>
        <source>音量</source>
        <translation>Volume</translation>
    </message>
    <message>
        <source>快捷键</source>
        <translation>Hotkeys</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>开启后按数字键 1 到 9 播放音效</source>
        <translation>When on, the number keys 1 to 9 play the sounds</translation>
    </message>
</context>
</TS>
