// The downloader window: buttons, progress and the events of the download object.
var g_proName = "云栖鹿";
var g_siteUrl = "http://www.nimbrel.com/";

function OnInit() {
    Plenuvia.call("Init");
}

function InitPlenuvia() {
    PlenuviaContainer.Show();
    PlenuviaContainer.AttachEvent("Notify", "OnPlenuviaNotify");
}

// Every event of the download object reaches the function "On" + its name.
function OnPlenuviaNotify(event, p1, p2) {
    if (!/^\w+$/.test(event)) return;
    var handler = eval("typeof On" + event + " == 'function' ? On" + event + " : null");
    if (handler) handler(p1, p2);
}

function OnShowWnd(bHide) {
    if (bHide) return;
    MainWnd.Show(true, false);
    TrayObj.Init();
}

function OnSetModule(apkName) {
    sta_Logo.image = "$img_Logo3";
    sta_Title.text = "";
    sta_Str.visible = true;
    sta_ApkName.visible = true;
    var label = apkName + "电脑版";
    sta_ApkName.text = label;
    MainWnd.windowtext = label;
    g_proName = label;
    TrayObj.SetTrayName(label);
}

function ChangeFolder() {
    var folder = MainWnd.FolderDialog("选择安装目录");
    if (folder) OnSetPath(folder);
}

function OnSetPath(path) {
    if (path == "c:\\" || path == "C:\\") path = "C:\\Download";
    sta_Path.text = path;
}

function OpenUrl() {
    FUIManager.OpenUrl(g_siteUrl);
}

function OnDownload() {
    btn_ChangeFolder.visible = false;
    btn_Download.visible = false;
    btn_Pause.visible = true;
    Plenuvia.call("DownloadFile", sta_Path.text);
    sta_Speed.text = "正在连接...";
}

// "speed|done|total": KiB per second, bytes done, bytes in all.
function OnUpdatePro(szInfo) {
    var parts = String(szInfo).split("|");
    var speed = Number(parts[0]) || 0, done = Number(parts[1]) || 0, total = Number(parts[2]) || 0;
    sta_Speed.text = ByteSizeToString(speed * 1024) + "/s";
    sta_Size.text = ByteSizeToString(done) + "/" + ByteSizeToString(total);
    var percent = total == 0 ? 0 : done / (total / 100);
    if (percent >= 100) percent = 99;
    pro_Download.value = percent;
    sta_Pro.text = pro_Download.value + "%";
}

function OnPause() {
    btn_Pause.visible = false;
    btn_Continue.visible = true;
    Plenuvia.call("Pause");
    sta_Speed.text = "暂停";
}

function OnContinue() {
    sta_Speed.text = "";
    btn_Continue.visible = false;
    btn_Pause.visible = true;
    Plenuvia.call("Continue");
}

// The installer has started by itself; the install button shows only when
// the finish says the install waits for the user.
function OnFinish(bWaitsForUser) {
    pro_Download.value = 100;
    sta_Pro.text = "100%";
    sta_Size.visible = false;
    sta_Speed.visible = false;
    btn_Pause.visible = false;
    btn_Continue.visible = false;
    btn_Install.visible = !!bWaitsForUser;
    timermanager.SetTimeout("Quit()", 1000);
}

function OnInstall() {
}

// The download cannot go on: the window says why and offers to close. It
// shows itself also when it ran hidden, or nobody would ever learn of it;
// the bar keeps its last progress.
var g_failTexts = {
    1: "无法下载模拟器：下载组件不可用或网络不通",
    2: "下载的安装包不完整，无法安装",
    3: "下载的安装包未通过签名校验，无法安装",
    4: "下载停滞：服务器长时间没有发送数据，请检查网络后重试"
};

function OnDownloadFailed(reason) {
    sta_Speed.visible = false;
    sta_Size.visible = false;
    sta_Error.text = g_failTexts[reason] || g_failTexts[1];
    sta_Error.visible = true;
    btn_ChangeFolder.visible = false;
    btn_Download.visible = false;
    btn_Pause.visible = false;
    btn_Continue.visible = false;
    btn_Install.visible = false;
    btn_Close.visible = true;
    if (!TrayObj.tray) TrayObj.Init();
    MainWnd.Show(true, false);
}

function OnActiveMainWnd() {
    MainWnd.Show(true, false);
}

function OnMini() {
    MainWnd.Hide();
    TrayObj.Tip(g_proName + (btn_Pause.visible ? "后台下载中..." : "后台运行中..."));
}

function Quit() {
    MainWnd.Hide();
    Plenuvia.call("Pause");
    FUIManager.Quit();
}

function OnQuit() {
    Quit();
}
