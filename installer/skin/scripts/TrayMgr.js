// The tray icon and its menu.
var NOTIFY_RBUTTON = 0x0010, NOTIFY_CLICK = 0x0002;

function TrayClass() {
    this.tray = null;
}

TrayClass.prototype.Init = function () {
    this.tray = traymanager._maintray;
    this.tray.visible = true;
    this.tray.RegisterNotify(NOTIFY_RBUTTON);
    this.tray.RegisterNotify(NOTIFY_CLICK);
};

TrayClass.prototype.Tip = function (text, title, type) {
    traymanager._maintray.ShowInfo(title || "", text, 10000, type || 0);
};

// Also before Init (the window may still be hidden): the tip is kept for when the icon shows.
TrayClass.prototype.SetTrayName = function (name) {
    traymanager._maintray.tip = name;
};

var TrayObj = new TrayClass();

function OnTrayNotify(object, msg, wparam, lparam) {
    if (msg == NOTIFY_RBUTTON) {
        if (menumanager._MainMenu) menumanager._TrayMenu.SimpleTrackPopupMenu(wparam, lparam);
    } else if (msg == NOTIFY_CLICK) {
        // One click brings a hidden or minimised window back; a click hides the shown one.
        if (MainWnd.visible && !MainWnd.minimized) {
            MainWnd.Hide();
        } else {
            MainWnd.Show(true, true);
            MainWnd.BringWindowToTop();
        }
    }
}
