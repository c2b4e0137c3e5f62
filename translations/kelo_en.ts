<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>AboutUS_Wnd</name>
    <message>
        <source>关于青禾直播课堂</source>
        <translation>About Qinghe Live Classroom</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>青禾教育 版权所有</source>
        <translation>© Qinghe Education. All rights reserved.</translation>
    </message>
    <message>
        <source>官方网站</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>查看用户协议</source>
        <translation>View user agreement</translation>
    </message>
</context>
<context>
    <name>App_Update</name>
    <message>
        <source>青禾直播课堂--升级</source>
        <translation>Qinghe Live Classroom - Update</translation>
    </message>
    <message>
        <source>青禾直播课堂,升级中......</source>
        <translation>Updating Qinghe Live Classroom…</translation>
    </message>
    <message>
        <source>正在下载升级包</source>
        <translation>Downloading the update…</translation>
    </message>
</context>
<context>
    <name>CAboutWnd</name>
    <message>
        <source>软件版本：V</source>
        <translation>Version </translation>
    </message>
    <message>
        <source>青禾官网</source>
        <translation>Qinghe website</translation>
    </message>
</context>
<context>
    <name>CClassDataUI</name>
    <message>
        <source>讲义</source>
        <translation>Handouts</translation>
    </message>
    <message>
        <source>教辅</source>
        <translation>Study aids</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>教材</source>
        <translation>Textbooks</translation>
    </message>
    <message>
        <source>无法下载</source>
        <translation>Cannot be downloaded</translation>
    </message>
    <message>
        <source>打开资料</source>
        <translation>Open material</translation>
    </message>
    <message>
        <source>立即下载</source>
        <translation>Download now</translation>
    </message>
    <message>
        <source>网络不给力，请稍后重试</source>
        <translation>The network is unreliable. Please try again later.</translation>
    </message>
</context>
<context>
    <name>CFeedBackWnd</name>
    <message>
        <source>手机号码格式错误!</source>
        <translation>Invalid phone number.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>还可以输入%1字</source>
        <translation>Characters left: %1</translation>
    </message>
    <message>
        <source>提交失败</source>
        <translation>Submission failed</translation>
    </message>
    <message>
        <source>请输入您的意见</source>
        <translation>Please enter your feedback</translation>
    </message>
    <message>
        <source>提交成功</source>
        <translation>Submitted, thank you</translation>
    </message>
    <message>
        <source>您的意见</source>
        <translation>Your feedback</translation>
    </message>
    <message>
        <source>手机号</source>
        <translation>Mobile number</translation>
    </message>
</context>
<context>
    <name>CHomeWorkWmd</name>
    <message>
        <source>查看错题</source>
        <translation>Wrong answers</translation>
    </message>
    <message>
        <source>确 定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CLoginQRCodeUI</name>
    <message>
        <source>二维码获取失败，请检查网络连接，正在重试…</source>
        <translation>The QR code cannot be fetched. Check the network connection; trying again…</translation>
    </message>
</context>
<context>
    <name>CLoginWnd_UI</name>
    <message>
        <source>打开 &lt;c #0035D48F&gt;青禾课堂APP&lt;/c&gt;</source>
        <translation>Open the &lt;c #0035D48F&gt;Qinghe Classroom app&lt;/c&gt;</translation>
    </message>
    <message>
        <source>在&quot;我的&quot;页面扫码登录</source>
        <translation>Go to &quot;Me&quot; and scan to sign in</translation>
    </message>
    <message>
        <source>您的账号需要扫码验证</source>
        <translation>Scan to verify your account</translation>
    </message>
    <message>
        <source>请打开&lt;c #0035D48F&gt;青禾课堂&lt;/c&gt;在&quot;我的&quot;页面选择扫一扫</source>
        <translation>Open &lt;c #0035D48F&gt;Qinghe Classroom&lt;/c&gt;, go to &quot;Me&quot; and tap Scan</translation>
    </message>
    <message>
        <source>文件已删除或移动位置</source>
        <translation>The file has been deleted or moved.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>请输入用户名</source>
        <translation>Please enter your username</translation>
    </message>
    <message>
        <source>请输入密码</source>
        <translation>Please enter your password</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Please enter the verification code</translation>
    </message>
    <message>
        <source>保存的密码已过期,请重新登录</source>
        <translation>Saved password expired. Please sign in again.</translation>
    </message>
    <message>
        <source>远程连接异常</source>
        <translation>Connection error. Please try again.</translation>
    </message>
    <message>
        <source>青禾直播课堂</source>
        <translation>Qinghe Live Classroom</translation>
    </message>
    <message>
        <source>青禾学员</source>
        <translation>Qinghe Student</translation>
    </message>
    <message>
        <source>下载记录文件已损坏,已移至:
%1
已新建下载记录文件。</source>
        <translation>The download records file was damaged and has been moved to:
%1
A new one has been started.</translation>
    </message>
    <message>
        <source>下载记录文件无法读取,已保持原样:
%1</source>
        <translation>The download records file cannot be read and was left as it is:
%1</translation>
    </message>
    <message>
        <source>未设置数据库密钥,下载记录不会保存。</source>
        <translation>No database key is set: download records will not be kept.</translation>
    </message>
</context>
<context>
    <name>CMainChatWin</name>
    <message>
        <source>学习中心即将开放，敬请期待</source>
        <translation>The Learning Center is coming soon. Stay tuned!</translation>
    </message>
    <message>
        <source>青禾直播课堂</source>
        <translation>Qinghe Live Classroom</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>您得账号在异地登录,被迫下线!</source>
        <translation>Your account was signed in on another device, so you have been signed out.</translation>
    </message>
    <message>
        <source>在青禾，重塑你的职业未来</source>
        <translation>Reshape your career with Qinghe</translation>
    </message>
</context>
<context>
    <name>CMessageShowWnd</name>
    <message>
        <source>聊天功能即将开放，敬请期待</source>
        <translation>Chat is coming soon</translation>
    </message>
</context>
<context>
    <name>CMyClassUI</name>
    <message>
        <source>课程</source>
        <translation>Courses</translation>
    </message>
    <message>
        <source>资料</source>
        <translation>Materials</translation>
    </message>
</context>
<context>
    <name>CMyClassWnd</name>
    <message>
        <source>青禾学习中心</source>
        <translation>Qinghe Learning Centre</translation>
    </message>
    <message>
        <source>剩余空间不足!</source>
        <translation>Not enough free disk space!</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>您的课程为分期付款
补齐全款才可以享受全部特权</source>
        <translation>Your course is paid by instalments.
Pay the rest to enjoy every benefit.</translation>
    </message>
</context>
<context>
    <name>CMyNotesUI</name>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>~你还没有班级信息~</source>
        <translation>~No class notices yet~</translation>
    </message>
    <message>
        <source>网络不给力，请稍后重试</source>
        <translation>The network is unreliable. Please try again later.</translation>
    </message>
    <message>
        <source>系统消息</source>
        <translation>System messages</translation>
    </message>
</context>
<context>
    <name>CMyVideoUI</name>
    <message>
        <source>~你还没有视频课程~</source>
        <translation>~You have no video courses yet~</translation>
    </message>
    <message>
        <source>网络不给力，请稍后点击“刷新”重试</source>
        <translation>The network is unreliable. Click “Refresh” to try again later.</translation>
    </message>
    <message>
        <source>更多SKU</source>
        <translation>More SKUs</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>加载中…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>学习了%1/%2课程小节</source>
        <translation>Studied %1/%2 lessons</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>您的VIP已过期,请重新购买或升级VIP用户！</source>
        <translation>Your VIP membership has expired. Please renew or upgrade it!</translation>
    </message>
    <message>
        <source>您的班级已经休学！</source>
        <translation>Your studies in this class are suspended!</translation>
    </message>
    <message>
        <source>立即支付</source>
        <translation>Pay now</translation>
    </message>
    <message>
        <source>此课程只有购买部分班型后才可以观看！</source>
        <translation>This course can only be watched with certain class types!</translation>
    </message>
</context>
<context>
    <name>CScrCaptureWnd</name>
    <message>
        <source>截图</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>无法截取屏幕：当前桌面不允许应用截屏。</source>
        <translation>Cannot capture the screen: this desktop does not let apps take screenshots.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>矩形</source>
        <translation>Rectangle</translation>
    </message>
    <message>
        <source>椭圆</source>
        <translation>Ellipse</translation>
    </message>
    <message>
        <source>箭头</source>
        <translation>Arrow</translation>
    </message>
    <message>
        <source>画笔</source>
        <translation>Pen</translation>
    </message>
    <message>
        <source>撤销</source>
        <translation>Undo</translation>
    </message>
    <message>
        <source>撤销 (Ctrl+Z)</source>
        <translation>Undo (Ctrl+Z)</translation>
    </message>
    <message>
        <source>保存</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>保存 (Ctrl+S)</source>
        <translation>Save (Ctrl+S)</translation>
    </message>
    <message>
        <source>退出截图 (Esc)</source>
        <translation>Exit the screenshot (Esc)</translation>
    </message>
    <message>
        <source>复制到剪贴板 (Ctrl+C)</source>
        <translation>Copy to clipboard (Ctrl+C)</translation>
    </message>
    <message>
        <source>发送到聊天 (Enter)</source>
        <translation>Send to chat (Enter)</translation>
    </message>
    <message numerus="yes">
        <source>%n 像素</source>
        <translation>
            <numerusform>%n pixel</numerusform>
            <numerusform>%n pixels</numerusform>
        </translation>
    </message>
    <message>
        <source>保存截图</source>
        <translation>Save screenshot</translation>
    </message>
    <message>
        <source>所有文件(*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>青禾</source>
        <translation>Qinghe</translation>
    </message>
    <message>
        <source>黑色</source>
        <translation>Black</translation>
    </message>
    <message>
        <source>灰色</source>
        <translation>Grey</translation>
    </message>
    <message>
        <source>深红色</source>
        <translation>Dark red</translation>
    </message>
    <message>
        <source>橙色</source>
        <translation>Orange</translation>
    </message>
    <message>
        <source>绿色</source>
        <translation>Green</translation>
    </message>
    <message>
        <source>蓝色</source>
        <translation>Blue</translation>
    </message>
    <message>
        <source>紫色</source>
        <translation>Purple</translation>
    </message>
    <message>
        <source>青色</source>
        <translation>Teal</translation>
    </message>
    <message>
        <source>白色</source>
        <translation>White</translation>
    </message>
    <message>
        <source>银色</source>
        <translation>Silver</translation>
    </message>
    <message>
        <source>红色</source>
        <translation>Red</translation>
    </message>
    <message>
        <source>黄色</source>
        <translation>Yellow</translation>
    </message>
    <message>
        <source>黄绿色</source>
        <translation>Yellow-green</translation>
    </message>
    <message>
        <source>天蓝色</source>
        <translation>Sky blue</translation>
    </message>
    <message>
        <source>品红色</source>
        <translation>Magenta</translation>
    </message>
    <message>
        <source>浅青色</source>
        <translation>Light cyan</translation>
    </message>
    <message>
        <source>退出截图</source>
        <translation>Quit screenshot</translation>
    </message>
    <message>
        <source>复制到剪贴板</source>
        <translation>Copy to clipboard</translation>
    </message>
    <message>
        <source>发送到聊天</source>
        <translation>Send to chat</translation>
    </message>
    <message>
        <source>当前颜色</source>
        <translation>Current colour</translation>
    </message>
</context>
<context>
    <name>CSystemSetWnd</name>
    <message>
        <source>选择文件夹:</source>
        <translation>Choose a folder</translation>
    </message>
    <message>
        <source>使用系统代理</source>
        <translation>System proxy</translation>
    </message>
    <message>
        <source>不使用代理</source>
        <translation>No proxy</translation>
    </message>
    <message>
        <source>HTTP 代理</source>
        <translation>HTTP proxy</translation>
    </message>
    <message>
        <source>SOCKS5 代理</source>
        <translation>SOCKS5 proxy</translation>
    </message>
    <message>
        <source>请填写代理服务器和端口</source>
        <translation>Enter the proxy server and port</translation>
    </message>
    <message>
        <source>代理设置已生效</source>
        <translation>Proxy settings applied</translation>
    </message>
</context>
<context>
    <name>CTrayIconWnd</name>
    <message>
        <source>打开主页</source>
        <translation>Open Qinghe</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
    <message>
        <source>青禾直播课堂</source>
        <translation>Qinghe Live Classroom</translation>
    </message>
    <message>
        <source>关闭声音</source>
        <translation>Sound off</translation>
    </message>
    <message>
        <source>打开声音</source>
        <translation>Sound on</translation>
    </message>
    <message>
        <source>您已断线</source>
        <translation>You are offline</translation>
    </message>
    <message>
        <source>恢复通讯</source>
        <translation>Connection restored</translation>
    </message>
    <message>
        <source>%1(%2条未读消息)</source>
        <translation>%1 (%2 unread)</translation>
    </message>
    <message>
        <source>下载完成</source>
        <translation>Download complete</translation>
    </message>
    <message>
        <source>%1 个下载中</source>
        <translation>%1 downloading</translation>
    </message>
</context>
<context>
    <name>CUpdateKeloChat</name>
    <message>
        <source>升级失败，请到官网下载最新版本</source>
        <translation>Update failed. Please download the latest version from our website.</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>Chart_Unread_Msg_Wnd</name>
    <message>
        <source>新消息(0)</source>
        <translation>New messages (0)</translation>
    </message>
    <message>
        <source>忽略全部</source>
        <translation>Ignore all</translation>
    </message>
    <message>
        <source>查看全部</source>
        <translation>View all</translation>
    </message>
</context>
<context>
    <name>Chart_Wnd</name>
    <message>
        <source>青禾直播课堂</source>
        <translation>Qinghe Live Classroom</translation>
    </message>
    <message>
        <source>在青禾，重塑你的职业未来</source>
        <translation>Reshape your career with Qinghe</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>群通知</source>
        <translation>Announcement</translation>
    </message>
    <message>
        <source>历史公告</source>
        <translation>Announcements</translation>
    </message>
    <message>
        <source>消息记录</source>
        <translation>History</translation>
    </message>
</context>
<context>
    <name>Class_Audit_Wnd</name>
    <message>
        <source>旁听班级</source>
        <translation>Audit a class</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>班级</source>
        <translation>Class</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>老师</source>
        <translation>Teacher</translation>
    </message>
    <message>
        <source>开课时间</source>
        <translation>Start date</translation>
    </message>
    <message>
        <source>暂无可旁听班级</source>
        <translation>No classes to audit</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>旁听</source>
        <translation>Audit</translation>
    </message>
</context>
<context>
    <name>Class_ClassUI</name>
    <message>
        <source>切换班级</source>
        <translation>Switch class</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>Refresh</translation>
    </message>
    <message>
        <source>刷新班级列表</source>
        <translation>Refresh the class list</translation>
    </message>
    <message>
        <source>你有多个班级，点击“切换班级”即可换到其他班级</source>
        <translation>You have several classes. Click “Switch class” to change to another one.</translation>
    </message>
    <message>
        <source>我知道了</source>
        <translation>Got it</translation>
    </message>
    <message>
        <source>课程列表即将推出</source>
        <translation>The course list is coming soon</translation>
    </message>
    <message>
        <source>你还没有开通VIP，开通后即可进入班级上课</source>
        <translation>You are not a VIP yet. Become one to join your class.</translation>
    </message>
    <message>
        <source>开通VIP</source>
        <translation>Get VIP</translation>
    </message>
    <message>
        <source>你还没有班级</source>
        <translation>You have no class yet</translation>
    </message>
    <message>
        <source>网络不给力，请稍后点击“刷新”重试</source>
        <translation>The network is unreliable. Click “Refresh” to try again later.</translation>
    </message>
</context>
<context>
    <name>Class_ClassUI_Class_List</name>
    <message>
        <source>班级</source>
        <translation>Classes</translation>
    </message>
</context>
<context>
    <name>Class_Course_List</name>
    <message>
        <source>在线教材</source>
        <translation>Online textbook</translation>
    </message>
    <message>
        <source>旁听</source>
        <translation>Audit</translation>
    </message>
    <message>
        <source>旁听其他班级</source>
        <translation>Audit other classes</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
</context>
<context>
    <name>Class_DownUI</name>
    <message>
        <source>已经下载</source>
        <translation>Downloaded</translation>
    </message>
    <message>
        <source>正在下载</source>
        <translation>Downloading</translation>
    </message>
    <message>
        <source>搜索</source>
        <translation>Search</translation>
    </message>
    <message>
        <source>文件名称</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>下载时间</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>显示更多</source>
        <translation>Show more</translation>
    </message>
    <message>
        <source>还没有已经下载的任务</source>
        <translation>No downloaded files yet</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>还没有正在下载的任务</source>
        <translation>Nothing is downloading</translation>
    </message>
</context>
<context>
    <name>Class_Update_Wnd</name>
    <message>
        <source>班型升级</source>
        <translation>Upgrade class</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>价格:</source>
        <translation>Price:</translation>
    </message>
    <message>
        <source>暂无可升级班级</source>
        <translation>No classes to upgrade to</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>去升级</source>
        <translation>Upgrade</translation>
    </message>
</context>
<context>
    <name>Class_Wnd</name>
    <message>
        <source>青禾学习中心</source>
        <translation>Qinghe Learning Centre</translation>
    </message>
    <message>
        <source>安排</source>
        <translation>Schedule</translation>
    </message>
    <message>
        <source>班级</source>
        <translation>Classes</translation>
    </message>
    <message>
        <source>视频</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>消息</source>
        <translation>Messages</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>还原</source>
        <translation>Restore</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
</context>
<context>
    <name>Clip_Image_Wnd</name>
    <message>
        <source>发送图片</source>
        <translation>Send picture</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
</context>
<context>
    <name>DeploySettings</name>
    <message>
        <source>部署文件 %1 不存在。</source>
        <translation>The deployment file %1 does not exist.</translation>
    </message>
    <message>
        <source>部署文件 %1 %2。</source>
        <translation>The deployment file %1 %2.</translation>
    </message>
    <message>
        <source>是一个文件夹</source>
        <translation>is a folder</translation>
    </message>
    <message>
        <source>无法读取</source>
        <translation>cannot be read</translation>
    </message>
    <message>
        <source>是空文件</source>
        <translation>is empty</translation>
    </message>
    <message>
        <source>不是 UTF-8 文本</source>
        <translation>is not UTF-8 text</translation>
    </message>
    <message>
        <source>不是设置文件的格式</source>
        <translation>is not in the settings format</translation>
    </message>
    <message>
        <source>不含任何部署设置项</source>
        <translation>names none of the deployment settings</translation>
    </message>
</context>
<context>
    <name>DownloadFormat</name>
    <message>
        <source>剩余 %1</source>
        <translation>%1 left</translation>
    </message>
</context>
<context>
    <name>FeedBack_Wnd</name>
    <message>
        <source>意见反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>您的意见：</source>
        <translation>Your feedback:</translation>
    </message>
    <message>
        <source>还可以输入200字</source>
        <translation>Characters left: 200</translation>
    </message>
    <message>
        <source>联系方式：( 我们会对您的联系方式严格保密 )</source>
        <translation>Contact details: (kept strictly confidential)</translation>
    </message>
    <message>
        <source>手机号：</source>
        <translation>Phone:</translation>
    </message>
    <message>
        <source>输入您的手机号</source>
        <translation>Enter your phone number</translation>
    </message>
    <message>
        <source>提交</source>
        <translation>Submit</translation>
    </message>
</context>
<context>
    <name>Homework_Wnd</name>
    <message>
        <source>作业</source>
        <translation>Homework</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>直播课作业解析</source>
        <translation>Live class homework review</translation>
    </message>
    <message>
        <source>查看解析</source>
        <translation>Review</translation>
    </message>
    <message>
        <source>查看错题</source>
        <translation>Wrong answers</translation>
    </message>
    <message>
        <source>查看收藏</source>
        <translation>Favourites</translation>
    </message>
</context>
<context>
    <name>Login_PlayGifUI</name>
    <message>
        <source>正在登录…</source>
        <translation>Signing in…</translation>
    </message>
</context>
<context>
    <name>Login_Users_Item</name>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
</context>
<context>
    <name>Login_Wnd_UI</name>
    <message>
        <source>清除</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>选择账号</source>
        <translation>Choose an account</translation>
    </message>
    <message>
        <source>青禾直播课堂</source>
        <translation>Qinghe Live Classroom</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>扫码登录</source>
        <translation>QR code</translation>
    </message>
    <message>
        <source>账号登录</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>输入手机号或邮箱</source>
        <translation>Phone number or email</translation>
    </message>
    <message>
        <source>输入密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>记住密码</source>
        <translation>Remember</translation>
    </message>
    <message>
        <source>自动登录</source>
        <translation>Auto sign-in</translation>
    </message>
    <message>
        <source>忘记密码?</source>
        <translation>Forgot password?</translation>
    </message>
    <message>
        <source>登录</source>
        <translation>Sign in</translation>
    </message>
    <message>
        <source>扫描成功</source>
        <translation>Scan successful</translation>
    </message>
    <message>
        <source>请在手机上确认登录</source>
        <translation>Confirm sign-in on your phone</translation>
    </message>
    <message>
        <source>切换账号</source>
        <translation>Switch account</translation>
    </message>
    <message>
        <source>注册账号</source>
        <translation>Sign up</translation>
    </message>
    <message>
        <source>离线文件</source>
        <translation>Offline files</translation>
    </message>
    <message>
        <source>绑定手机号</source>
        <translation>Link phone number</translation>
    </message>
    <message>
        <source>您的账号需要绑定手机号</source>
        <translation>Please link a phone number to your account</translation>
    </message>
    <message>
        <source>输入手机号</source>
        <translation>Phone number</translation>
    </message>
    <message>
        <source>输入验证码</source>
        <translation>Verification code</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>绑定</source>
        <translation>Link</translation>
    </message>
    <message>
        <source>短信验证</source>
        <translation>SMS verification</translation>
    </message>
    <message>
        <source>为了您的账号安全，请输入短信验证码</source>
        <translation>For your security, enter the SMS code</translation>
    </message>
    <message>
        <source>手机绑定成功</source>
        <translation>Phone number linked</translation>
    </message>
    <message>
        <source>2秒后页面跳转</source>
        <translation>2s until the next page</translation>
    </message>
    <message>
        <source>返回账号登录</source>
        <translation>Back to sign-in</translation>
    </message>
</context>
<context>
    <name>Main_Chart_Menu</name>
    <message>
        <source>切换用户</source>
        <translation>Switch account</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>帮助中心</source>
        <translation>Help Center</translation>
    </message>
    <message>
        <source>意见反馈</source>
        <translation>Feedback</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>Main_Chart_Wnd</name>
    <message>
        <source>青禾直播课堂</source>
        <translation>Qinghe Live Classroom</translation>
    </message>
    <message>
        <source>设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>青禾学员</source>
        <translation>Qinghe Student</translation>
    </message>
    <message>
        <source>在青禾，重塑你的职业未来</source>
        <translation>Reshape your career with Qinghe</translation>
    </message>
    <message>
        <source>学习中心</source>
        <translation>Learning Center</translation>
    </message>
    <message>
        <source>上课安排</source>
        <translation>Schedule</translation>
    </message>
    <message>
        <source>我的班级</source>
        <translation>My classes</translation>
    </message>
    <message>
        <source>视频课程</source>
        <translation>Videos</translation>
    </message>
    <message>
        <source>离线下载</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>学习服务</source>
        <translation>Learning services</translation>
    </message>
    <message>
        <source>青禾题库</source>
        <translation>Practice</translation>
    </message>
    <message>
        <source>答疑社区</source>
        <translation>Q&amp;&amp;A</translation>
    </message>
    <message>
        <source>青禾教育 · 陪你把每一课学好</source>
        <translation>Qinghe Education · With you in every lesson</translation>
    </message>
</context>
<context>
    <name>MessageBox_Wnd</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>同时删除文件</source>
        <translation>Delete the file too</translation>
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
    <name>Msg_Class_Fenqi</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>您的课程为分期付款
补齐全款才可以享受全部特权</source>
        <translation>Your course is paid by instalments.
Pay the rest to enjoy every benefit.</translation>
    </message>
    <message>
        <source>去补款</source>
        <translation>Pay the rest</translation>
    </message>
</context>
<context>
    <name>PagedRows</name>
    <message>
        <source>加载更多</source>
        <translation>Load more</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>青禾直播课堂</source>
        <translation>Qinghe Live Classroom</translation>
    </message>
    <message>
        <source>恢复通讯</source>
        <translation>Connection restored</translation>
    </message>
    <message>
        <source>学员</source>
        <translation>Student</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>打开文件夹</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>未知消息</source>
        <translation>Unknown message</translation>
    </message>
    <message>
        <source>上课提醒</source>
        <translation>Class reminder</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
</context>
<context>
    <name>StartOptions</name>
    <message>
        <source>%1 needs a value</source>
        <translation>%1 needs a value</translation>
    </message>
    <message>
        <source>unknown option: %1</source>
        <translation>unknown option: %1</translation>
    </message>
    <message>
        <source>Usage: kelo [--deploy FILE] [--lang en|zh] [--autostart] [--help] [--version]
       kelo LESSON.gr|LESSON.ccr

  --deploy FILE  the deployment settings to use (hosts, keys, IM broker)
                 instead of the installed kelo-deploy.ini
  --lang en|zh   the language of the windows (default: the system&apos;s)
  --autostart    started with the desktop session: after the automatic
                 sign-in the main window stays in the tray
  --version      print the version and end

KELO_HOME=DIR puts every file the client writes under DIR.
</source>
        <translation>Usage: kelo [--deploy FILE] [--lang en|zh] [--autostart] [--help] [--version]
       kelo LESSON.gr|LESSON.ccr

  --deploy FILE  the deployment settings to use (hosts, keys, IM broker)
                 instead of the installed kelo-deploy.ini
  --lang en|zh   the language of the windows (default: the system&apos;s)
  --autostart    started with the desktop session: after the automatic
                 sign-in the main window stays in the tray
  --version      print the version and end

KELO_HOME=DIR puts every file the client writes under DIR.
</translation>
    </message>
</context>
<context>
    <name>SystemSet_Wnd</name>
    <message>
        <source>网络代理</source>
        <translation>Network proxy</translation>
    </message>
    <message>
        <source>服务器</source>
        <translation>Server</translation>
    </message>
    <message>
        <source>端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>用户名</source>
        <translation>User</translation>
    </message>
    <message>
        <source>可选</source>
        <translation>optional</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Password</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>系统设置</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>启动和登录</source>
        <translation>Startup &amp; sign-in</translation>
    </message>
    <message>
        <source>开机启动青禾</source>
        <translation>Launch Qinghe at startup</translation>
    </message>
    <message>
        <source>关闭青禾时</source>
        <translation>When closing Qinghe</translation>
    </message>
    <message>
        <source>隐藏到任务栏，不退出</source>
        <translation>Minimize to the taskbar instead of quitting</translation>
    </message>
    <message>
        <source>下载路径</source>
        <translation>Download folder</translation>
    </message>
    <message>
        <source>浏览</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>消息声音提示</source>
        <translation>Message sounds</translation>
    </message>
    <message>
        <source>打开声音</source>
        <translation>Sound on</translation>
    </message>
    <message>
        <source>关闭声音</source>
        <translation>Sound off</translation>
    </message>
    <message>
        <source>下载任务</source>
        <translation>Downloads</translation>
    </message>
    <message>
        <source>同时下载</source>
        <translation>Download up to</translation>
    </message>
    <message>
        <source> 个</source>
        <translation> at a time</translation>
    </message>
    <message>
        <source>总速度限制</source>
        <translation>Total speed limit</translation>
    </message>
    <message>
        <source> KB/s</source>
        <translation> KB/s</translation>
    </message>
    <message>
        <source>不限速</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>登录后继续上次未完成的下载</source>
        <translation>Resume unfinished downloads after sign-in</translation>
    </message>
    <message>
        <source>上课提醒</source>
        <translation>Class reminders</translation>
    </message>
    <message>
        <source>直播课开始前提醒我，提前</source>
        <translation>Remind me before live classes by</translation>
    </message>
    <message>
        <source> 分钟</source>
        <translation> min</translation>
    </message>
    <message>
        <source>外观</source>
        <translation>Appearance</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>Follow system</translation>
    </message>
    <message>
        <source>浅色</source>
        <translation>Light</translation>
    </message>
    <message>
        <source>深色</source>
        <translation>Dark</translation>
    </message>
</context>
<context>
    <name>TransferFailure</name>
    <message>
        <source>服务器拒绝下载 (HTTP %1)</source>
        <translation>The server refused the download (HTTP %1)</translation>
    </message>
    <message>
        <source>无法写入文件</source>
        <translation>Cannot write the file</translation>
    </message>
    <message>
        <source>无法写入文件: %1</source>
        <translation>Cannot write the file: %1</translation>
    </message>
    <message>
        <source>网络连接失败</source>
        <translation>Network connection failed</translation>
    </message>
</context>
<context>
    <name>kelo::AuditModel</name>
    <message>
        <source>第%1章%2节</source>
        <translation>Chapter %1, lesson %2</translation>
    </message>
    <message>
        <source>已结课</source>
        <translation>Finished</translation>
    </message>
    <message>
        <source>%1 元</source>
        <translation>¥%1</translation>
    </message>
</context>
<context>
    <name>kelo::CAuditClassWnd</name>
    <message>
        <source>网络不给力，请稍后重试</source>
        <translation>The network is unreliable. Please try again later.</translation>
    </message>
</context>
<context>
    <name>kelo::CClassUpdateWnd</name>
    <message>
        <source>网络不给力，请稍后重试</source>
        <translation>The network is unreliable. Please try again later.</translation>
    </message>
</context>
<context>
    <name>kelo::CCourseListUI</name>
    <message>
        <source>已添加到下载计划,请到下载中查看!</source>
        <translation>Added to the download list. See Downloads!</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>直播课作业解析</source>
        <translation>Live class homework review</translation>
    </message>
    <message>
        <source>课程结束后才能做作业</source>
        <translation>Homework opens after the class ends</translation>
    </message>
    <message>
        <source>本班级暂时无法进入，请前往官网联系教务</source>
        <translation>This class cannot be entered for now. Please contact the academic office on our website.</translation>
    </message>
    <message>
        <source>前往官网</source>
        <translation>Go to website</translation>
    </message>
    <message>
        <source>本班级分期已过期,请补款后继续学习</source>
        <translation>The instalment plan of this class has expired. Pay the rest to keep learning.</translation>
    </message>
    <message>
        <source>去补款</source>
        <translation>Pay the rest</translation>
    </message>
    <message>
        <source>无法下载该文件(空间不足或文件无效)</source>
        <translation>Cannot download the file (not enough space or invalid file)</translation>
    </message>
    <message>
        <source>网络不给力，课程列表没有取到，请稍后重试</source>
        <translation>The network is unreliable and the course list did not arrive. Please try again later.</translation>
    </message>
    <message>
        <source>网络不给力，请稍后重试</source>
        <translation>The network is unreliable. Please try again later.</translation>
    </message>
</context>
<context>
    <name>kelo::CDataCourseWnd</name>
    <message>
        <source>当天没有课程</source>
        <translation>No classes that day</translation>
    </message>
</context>
<context>
    <name>kelo::CMyDateUI</name>
    <message>
        <source>上个月</source>
        <translation>Previous month</translation>
    </message>
    <message>
        <source>下个月</source>
        <translation>Next month</translation>
    </message>
    <message>
        <source>导出日历</source>
        <translation>Export calendar</translation>
    </message>
    <message>
        <source>把本月的课程导出为日历文件</source>
        <translation>Export this month&apos;s classes to a calendar file</translation>
    </message>
    <message>
        <source>本月没有课程</source>
        <translation>No classes this month</translation>
    </message>
    <message>
        <source>%1年%2月</source>
        <translation>%2/%1</translation>
    </message>
    <message>
        <source>课程表</source>
        <translation>Timetable</translation>
    </message>
    <message>
        <source>日历文件 (*.ics)</source>
        <translation>Calendar files (*.ics)</translation>
    </message>
    <message>
        <source>日历文件无法写入</source>
        <translation>The calendar file cannot be written</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>网络不给力，本月的课程没有取到，请稍后重试</source>
        <translation>The network is unreliable and this month&apos;s courses did not arrive. Please try again later.</translation>
    </message>
</context>
<context>
    <name>kelo::CMyDownUI</name>
    <message>
        <source>文件已删除或移动位置!</source>
        <translation>The file has been deleted or moved!</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>您确定要删除此项吗？</source>
        <translation>Are you sure you want to delete this item?</translation>
    </message>
    <message>
        <source>您确定要删除此任务吗？</source>
        <translation>Are you sure you want to delete this download?</translation>
    </message>
</context>
<context>
    <name>kelo::CalendarGrid</name>
    <message>
        <source>星期日</source>
        <translation>Sunday</translation>
    </message>
    <message>
        <source>星期一</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>星期二</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>星期三</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>星期四</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>星期五</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>星期六</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>课程日历</source>
        <translation>Course calendar</translation>
    </message>
</context>
<context>
    <name>kelo::ClassReminderFeed</name>
    <message numerus="yes">
        <source>%n 分钟后开始</source>
        <translation>
            <numerusform>starts in %n minute</numerusform>
            <numerusform>starts in %n minutes</numerusform>
        </translation>
    </message>
    <message>
        <source>已经开始</source>
        <translation>has started</translation>
    </message>
    <message>
        <source>%1
%2 %3 (%4)</source>
        <translation>%1
%2, %3 (%4)</translation>
    </message>
</context>
<context>
    <name>kelo::ClientApiReply</name>
    <message>
        <source>服务器连接失败,请重试</source>
        <translation>Could not connect to the server. Please try again.</translation>
    </message>
</context>
<context>
    <name>kelo::CourseRow</name>
    <message>
        <source>还没到上课时间呢</source>
        <translation>The class has not started yet</translation>
    </message>
    <message>
        <source>无法进入教室,联系教务</source>
        <translation>Cannot enter the classroom. Contact the academic office</translation>
    </message>
    <message>
        <source>观看回放</source>
        <translation>Watch replay</translation>
    </message>
    <message>
        <source>暂无回放</source>
        <translation>No replay yet</translation>
    </message>
    <message>
        <source>进入教室</source>
        <translation>Enter classroom</translation>
    </message>
    <message>
        <source>打开课件</source>
        <translation>Open courseware</translation>
    </message>
    <message>
        <source>打开回放</source>
        <translation>Open replay</translation>
    </message>
    <message>
        <source>暂无课件下载</source>
        <translation>No courseware to download</translation>
    </message>
    <message>
        <source>暂无家庭作业</source>
        <translation>No homework</translation>
    </message>
    <message>
        <source>暂无回放下载</source>
        <translation>No replay to download</translation>
    </message>
    <message>
        <source>您的VIP已过期,请重新购买或升级VIP用户!</source>
        <translation>Your VIP membership has expired. Please renew or upgrade it!</translation>
    </message>
</context>
<context>
    <name>kelo::CourseRowDelegate</name>
    <message>
        <source>升级</source>
        <translation>Upgrade</translation>
    </message>
    <message>
        <source>下载课件</source>
        <translation>Download courseware</translation>
    </message>
    <message>
        <source>家庭作业</source>
        <translation>Homework</translation>
    </message>
    <message>
        <source>下载回放</source>
        <translation>Download replay</translation>
    </message>
    <message>
        <source>升级班级</source>
        <translation>Upgrade class</translation>
    </message>
    <message>
        <source>正在下载 %1%</source>
        <translation>Downloading %1%</translation>
    </message>
    <message>
        <source>下载失败:%1,点击重试</source>
        <translation>Download failed: %1. Click to retry</translation>
    </message>
</context>
<context>
    <name>kelo::DownloadDelegate</name>
    <message>
        <source>文件名称</source>
        <translation>File name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>下载时间</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>进度</source>
        <translation>Progress</translation>
    </message>
    <message>
        <source>打开文件</source>
        <translation>Open file</translation>
    </message>
    <message>
        <source>打开位置</source>
        <translation>Open folder</translation>
    </message>
    <message>
        <source>删除文件</source>
        <translation>Delete file</translation>
    </message>
    <message>
        <source>开始下载</source>
        <translation>Start download</translation>
    </message>
    <message>
        <source>暂停下载</source>
        <translation>Pause download</translation>
    </message>
    <message>
        <source>重新下载</source>
        <translation>Download again</translation>
    </message>
</context>
<context>
    <name>kelo::Formats</name>
    <message>
        <source>今天</source>
        <translation>Today</translation>
    </message>
    <message>
        <source>昨天</source>
        <translation>Yesterday</translation>
    </message>
    <message>
        <source>前天</source>
        <translation>2 days ago</translation>
    </message>
    <message>
        <source>星期一</source>
        <translation>Monday</translation>
    </message>
    <message>
        <source>星期二</source>
        <translation>Tuesday</translation>
    </message>
    <message>
        <source>星期三</source>
        <translation>Wednesday</translation>
    </message>
    <message>
        <source>星期四</source>
        <translation>Thursday</translation>
    </message>
    <message>
        <source>星期五</source>
        <translation>Friday</translation>
    </message>
    <message>
        <source>星期六</source>
        <translation>Saturday</translation>
    </message>
    <message>
        <source>星期日</source>
        <translation>Sunday</translation>
    </message>
</context>
<context>
    <name>kelo::UnfinishedDownloadsModel</name>
    <message>
        <source>等待中</source>
        <translation>Waiting</translation>
    </message>
    <message>
        <source>已暂停</source>
        <translation>Paused</translation>
    </message>
    <message>
        <source>网络中断，%1 秒后第 %2 次重试</source>
        <translation>Network down, retry %2 in %1 s</translation>
    </message>
</context>
<context>
    <name>kelo::chat</name>
    <message>
        <source>加入本群</source>
        <translation>joined the group</translation>
    </message>
    <message>
        <source>被移出本群</source>
        <translation>was removed from the group</translation>
    </message>
    <message>
        <source>离开群聊</source>
        <translation>left the group</translation>
    </message>
    <message>
        <source>新的公告,请查看</source>
        <translation>posted a new announcement</translation>
    </message>
    <message>
        <source>更新了群信息</source>
        <translation>updated the group</translation>
    </message>
    <message>
        <source>群已被解散</source>
        <translation>The group was dismissed</translation>
    </message>
    <message>
        <source>进入群聊</source>
        <translation>joined the chat</translation>
    </message>
    <message>
        <source>群已被转让</source>
        <translation>The group was handed over</translation>
    </message>
    <message>
        <source>被任命管理员</source>
        <translation>became a manager</translation>
    </message>
    <message>
        <source>被取消管理员资格</source>
        <translation>is no longer a manager</translation>
    </message>
    <message>
        <source>被禁言</source>
        <translation>was muted</translation>
    </message>
    <message>
        <source>被解除禁言</source>
        <translation>may speak again</translation>
    </message>
    <message>
        <source>群电话</source>
        <translation>Group call</translation>
    </message>
    <message>
        <source>[图片]</source>
        <translation>[Picture]</translation>
    </message>
    <message>
        <source>[语音]</source>
        <translation>[Voice]</translation>
    </message>
    <message>
        <source>[文件]</source>
        <translation>[File]</translation>
    </message>
    <message>
        <source>[贴图]</source>
        <translation>[Sticker]</translation>
    </message>
    <message>
        <source>未知消息</source>
        <translation>Unknown message</translation>
    </message>
    <message>
        <source>显示更多历史记录</source>
        <translation>Show earlier messages</translation>
    </message>
    <message>
        <source>已经显示全部记录</source>
        <translation>All messages shown</translation>
    </message>
    <message>
        <source>在聊天记录中查询</source>
        <translation>Find older ones in the history</translation>
    </message>
</context>
<context>
    <name>kelo::chat::CChartWnd</name>
    <message>
        <source>在青禾，重塑你的职业未来</source>
        <translation>Reshape your career with Qinghe</translation>
    </message>
    <message>
        <source>打开链接</source>
        <translation>Open link</translation>
    </message>
</context>
<context>
    <name>kelo::chat::CFaceWnd</name>
    <message>
        <source>表情</source>
        <translation>Emoji</translation>
    </message>
</context>
<context>
    <name>kelo::chat::CHistoryListUI</name>
    <message>
        <source>搜索聊天记录</source>
        <translation>Search the messages</translation>
    </message>
    <message>
        <source>显示更多历史记录</source>
        <translation>Show earlier messages</translation>
    </message>
    <message>
        <source>已经显示全部记录</source>
        <translation>All messages shown</translation>
    </message>
    <message>
        <source>学员</source>
        <translation>Student</translation>
    </message>
    <message>
        <source>没有找到相关的聊天记录</source>
        <translation>No matching messages</translation>
    </message>
    <message>
        <source>[语音] %1</source>
        <translation>[Voice] %1</translation>
    </message>
</context>
<context>
    <name>kelo::chat::CKeloRichEdit</name>
    <message>
        <source>复制</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>粘贴</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>剪切</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>输入消息</source>
        <translation>Type a message</translation>
    </message>
</context>
<context>
    <name>kelo::chat::CKeloTeamListUI</name>
    <message>
        <source>[班级]</source>
        <translation>[Class]</translation>
    </message>
    <message>
        <source>老师</source>
        <translation>Teacher</translation>
    </message>
    <message>
        <source>在青禾,重塑你的职业未来</source>
        <translation>Reshape your career with Qinghe</translation>
    </message>
    <message>
        <source>暂无班级群</source>
        <translation>You are in no class group yet</translation>
    </message>
    <message>
        <source>班级群没有取到，点击重试</source>
        <translation>The class groups did not arrive. Click to try again.</translation>
    </message>
</context>
<context>
    <name>kelo::chat::CTeamNoticeListUI</name>
    <message>
        <source>显示更多公告</source>
        <translation>Show earlier announcements</translation>
    </message>
    <message>
        <source>已显示全部公告</source>
        <translation>All announcements shown</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Delete</translation>
    </message>
    <message>
        <source>公告没有取到，点击重试</source>
        <translation>The announcements did not arrive. Click to try again.</translation>
    </message>
    <message>
        <source>历史公告</source>
        <translation>Past announcements</translation>
    </message>
</context>
<context>
    <name>kelo::chat::ChatComposer</name>
    <message>
        <source>你已被禁言</source>
        <translation>You have been muted</translation>
    </message>
    <message>
        <source>Ctrl+Enter换行</source>
        <translation>Ctrl+Enter for a new line</translation>
    </message>
    <message>
        <source>发送</source>
        <translation>Send</translation>
    </message>
    <message>
        <source>表情</source>
        <translation>Emoji</translation>
    </message>
    <message>
        <source>图片</source>
        <translation>Picture</translation>
    </message>
    <message>
        <source>截图</source>
        <translation>Screenshot</translation>
    </message>
    <message>
        <source>文件</source>
        <translation>File</translation>
    </message>
    <message>
        <source>消息记录</source>
        <translation>History</translation>
    </message>
    <message>
        <source>AT他/她</source>
        <translation>@Mention</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>请输入内容后再发送哦！</source>
        <translation>Please type a message before sending!</translation>
    </message>
    <message>
        <source>只支持小于5MB的图片文件！</source>
        <translation>Only pictures smaller than 5MB are supported!</translation>
    </message>
    <message>
        <source>文件错误！</source>
        <translation>File error!</translation>
    </message>
    <message>
        <source>只支持小于15MB的文件！</source>
        <translation>Only files smaller than 15MB are supported!</translation>
    </message>
    <message>
        <source>[贴图]</source>
        <translation>[Sticker]</translation>
    </message>
    <message>
        <source>所有文件(*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>图像文件(*.bmp *.jpg *.jpeg *.gif *.png)</source>
        <translation>Images (*.bmp *.jpg *.jpeg *.gif *.png)</translation>
    </message>
</context>
<context>
    <name>kelo::chat::VChatUI</name>
    <message>
        <source>正在加载…</source>
        <translation>Loading…</translation>
    </message>
    <message>
        <source>新消息</source>
        <translation>New messages</translation>
    </message>
    <message>
        <source>有人@我(%1)</source>
        <translation>Mentioned (%1)</translation>
    </message>
    <message>
        <source>保存文件</source>
        <translation>Save file</translation>
    </message>
    <message>
        <source>所有文件(*.*)</source>
        <translation>All files (*.*)</translation>
    </message>
    <message>
        <source>没有找到播放设备,无法播放语音(错误码 %1)</source>
        <translation>No playback device found; cannot play the voice message (error %1)</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>kelo::chat::VoiceComposer</name>
    <message>
        <source>按下空格开始录音</source>
        <translation>Hold Space to record</translation>
    </message>
    <message>
        <source>语音</source>
        <translation>Voice</translation>
    </message>
    <message>
        <source>本机缺少语音消息需要的编解码器(%1),请安装后再试</source>
        <translation>This computer lacks the codec voice messages need (%1). Install it and try again.</translation>
    </message>
    <message>
        <source>录音设备正在被占用...</source>
        <translation>The recording device is busy...</translation>
    </message>
    <message>
        <source>正在播放音频...</source>
        <translation>Audio is playing...</translation>
    </message>
    <message>
        <source>无法录音:语音组件缺失</source>
        <translation>Cannot record: the voice component is missing</translation>
    </message>
    <message>
        <source>没有找到录音设备,请连接麦克风后再试(错误码 %1)</source>
        <translation>No recording device found. Connect a microphone and try again (error %1)</translation>
    </message>
    <message>
        <source>无法开始录音(错误码 %1)</source>
        <translation>Cannot start recording (error %1)</translation>
    </message>
    <message>
        <source>正在录音,松开空格发送</source>
        <translation>Recording, release Space to send</translation>
    </message>
    <message>
        <source>录音失败(错误码 %1)</source>
        <translation>Recording failed (error %1)</translation>
    </message>
    <message>
        <source>录音时间太短</source>
        <translation>The recording is too short</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>录音中断:麦克风停止了工作,请检查录音设备后重试</source>
        <translation>Recording interrupted: the microphone stopped working. Check the recording device and try again.</translation>
    </message>
</context>
<context>
    <name>kelo::login</name>
    <message>
        <source>请输入手机号</source>
        <translation>Please enter your phone number</translation>
    </message>
    <message>
        <source>账号有误</source>
        <translation>Invalid phone number</translation>
    </message>
    <message>
        <source>请输入验证码</source>
        <translation>Please enter the verification code</translation>
    </message>
    <message>
        <source>请先获取验证码</source>
        <translation>Please get a verification code first</translation>
    </message>
    <message>
        <source>验证码为6位数字</source>
        <translation>The verification code has 6 digits</translation>
    </message>
    <message>
        <source>获取验证码</source>
        <translation>Get code</translation>
    </message>
    <message>
        <source>秒后界面跳转</source>
        <translation>s until the next page</translation>
    </message>
</context>
<context>
    <name>kelo::ui::Translator</name>
    <message>
        <source>kelo: unknown language &quot;%1&quot; for --lang (known: en, zh); using the system&apos;s language</source>
        <translation>kelo: unknown language &quot;%1&quot; for --lang (known: en, zh); using the system&apos;s language</translation>
    </message>
</context>
</TS>
