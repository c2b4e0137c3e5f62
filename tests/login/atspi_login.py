#!/usr/bin/python3
"""The login window (and then the main window) as a screen reader sees it: the client runs on an X server with Qt's AT-SPI bridge, and this
script finds its controls in the desktop's accessibility tree by name, fills the fields and presses the buttons
through AT-SPI alone, and reads the outcome from the tree and the client's log.

    dbus-run-session -- xvfb-run -a /usr/bin/python3 atspi_login.py KELO KELO_DEVSERVER
"""
import os
import subprocess
import sys
import tempfile
import time

import pyatspi


def nodes(node, depth=0):
    if node is None or depth > 40:
        return
    yield node
    for i in range(node.childCount):
        yield from nodes(node.getChildAtIndex(i), depth + 1)


def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)


def wait_for(what, condition, timeout=60):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = condition()
        if found:
            return found
        time.sleep(0.1)
    raise AssertionError("not found in time: " + what)


def client_app():
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        app = desktop.getChildAtIndex(i)
        if app is not None and app.name == "kelo":
            return app
    return None


def control(role, name):
    """The showing control of the client with this role and name, or None."""
    app = client_app()
    for node in nodes(app):
        if node.getRoleName() == role and node.name == name and showing(node):
            return node
    return None


def named(name):
    """The showing control of the client with this name, whatever its role, or None."""
    for node in nodes(client_app()):
        if node.name == name and showing(node):
            return node
    return None


def press(button):
    action = button.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    action.doAction(names.index("Press") if "Press" in names else 0)


def type_into(field, text):
    field.queryEditableText().setTextContents(text)


def main():
    kelo, devserver = sys.argv[1], sys.argv[2]
    state, home = tempfile.mkdtemp(), tempfile.mkdtemp()
    os.makedirs(os.path.join(home, "config"))
    with open(os.path.join(home, "config", "KeloLogConf.ini"), "w") as conf:
        conf.write("[global]\ndefault_loglevel=4\n")
    deploy = os.path.join(state, "kelo-deploy.ini")
    server = subprocess.Popen([devserver, "--port", "0", "--state", state, "--client-deploy", deploy],
                              stdout=subprocess.PIPE, text=True)
    client = None
    try:
        if not server.stdout.readline().startswith("kelo-devserver listening on "):
            raise AssertionError("the devserver did not start")
        env = dict(os.environ, KELO_HOME=home, QT_QPA_PLATFORM="xcb", QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        client = subprocess.Popen([kelo, "--deploy", deploy, "--lang", "zh"], env=env)

        sign_in = wait_for("登录 button", lambda: control("push button", "登录"))
        # pressed with empty fields: the window answers in a label the tree shows
        press(sign_in)
        wait_for("the empty user name's message", lambda: control("label", "请输入用户名"))

        type_into(wait_for("user field", lambda: control("text", "输入手机号或邮箱")), "13800000001")
        type_into(wait_for("password field", lambda: control("password text", "输入密码")), "kelo123")
        press(sign_in)
        log = os.path.join(home, "state", "Log", "KeloClientChat.log")

        def main_window_shown():
            return os.path.exists(log) and "main window shown" in open(log, encoding="utf-8").read()

        wait_for("the main window after the sign-in", main_window_shown)
        # the main window through the tree too: its picture buttons by their names, and the learning centre
        # opened from it without a pointer
        wait_for("设置 button", lambda: control("push button", "设置"))
        press(wait_for("我的班级 button", lambda: control("push button", "我的班级")))
        wait_for("the learning centre's 班级 tab", lambda: named("班级"))
        print("login window found, filled and signed in through AT-SPI")
    finally:
        for process in (client, server):
            if process is not None:
                process.terminate()
                process.wait(20)


if __name__ == "__main__":
    main()
