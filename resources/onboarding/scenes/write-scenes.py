#!/usr/bin/env python3
"""Writes the tour's scene scripts: one per clip, each performing what its step teaches on the simulated
desktop and taking a `shot` every tenth of a second. make-media.sh runs them and encodes the frames."""

import json
import os

FPS = 10
HERE = os.path.dirname(os.path.abspath(__file__))
CTRL_OPT = ["control", "option"]
MOVE = ["option"]  # the move modifier as the program starts
PICKER = CTRL_OPT  # the picker modifier as the program starts: a drag with it held throws

APPS = [
    {"pid": 101, "bundleID": "com.example.notes", "name": "Notes", "iconColor": "#F2C94C",
     "windows": [{"title": "Draft", "frame": [[110, 110], [760, 520]]}]},
    {"pid": 102, "bundleID": "com.example.mail", "name": "Mail", "iconColor": "#2F6FEB",
     "windows": [{"title": "Inbox", "frame": [[460, 210], [700, 480]]}]},
    {"pid": 103, "bundleID": "com.example.browser", "name": "Browser", "iconColor": "#27AE60",
     "windows": [{"title": "Start", "frame": [[260, 330], [820, 480]]}]},
]


class Scene:
    def __init__(self, comment, defaults=None):
        self.comment = comment
        self.defaults = {"hasCompletedOnboarding": True}
        self.defaults.update(defaults or {})
        # The permission check runs 3 s after the start for a returning user: drags count from then on.
        self.steps = [{"do": "advance", "seconds": 3.2}]
        self.frames = 0

    def add(self, *steps):
        self.steps.extend(steps)

    def shots(self, n):
        for _ in range(n):
            self.steps.append({"do": "shot", "file": "frames/f%03d.png" % self.frames})
            self.steps.append({"do": "advance", "seconds": 1.0 / FPS})
            self.frames += 1

    def dump(self, what):
        """A dump describes the frame of the next shot: the clips' test reads the two together."""
        self.add({"do": "dump", "what": what})

    def key(self, key, modifiers=CTRL_OPT):
        self.add({"do": "key", "key": key, "modifiers": modifiers})

    def focus(self, pid, title):
        self.add({"do": "focus", "pid": pid, "title": title})

    def drag(self, start, end, frames, modifiers=MOVE, button="left", hold=0, while_held=()):
        """Presses, moves over `frames` shots, stays `hold` shots at the end (dumping `while_held` before
        them), releases."""
        down, dragged, up = ("leftDown", "leftDragged", "leftUp") if button == "left" else ("rightDown", "rightDragged", "rightUp")
        self.add({"do": "flags", "modifiers": modifiers},
                 {"do": "mouse", "event": down, "at": start, "modifiers": modifiers})
        for i in range(1, frames + 1):
            t = i / frames
            at = [round(start[0] + (end[0] - start[0]) * t), round(start[1] + (end[1] - start[1]) * t)]
            self.add({"do": "mouse", "event": dragged, "at": at, "modifiers": modifiers})
            self.shots(1)
        for what in while_held:
            self.dump(what)
        self.shots(hold)
        self.add({"do": "mouse", "event": up, "at": end, "modifiers": modifiers}, {"do": "flags", "modifiers": []})

    def write(self, name, apps=APPS):
        doc = {"comment": self.comment, "seed": 7, "trusted": True, "defaults": self.defaults, "apps": apps,
               "steps": self.steps}
        with open(os.path.join(HERE, name), "w") as f:
            json.dump(doc, f, indent=1)
            f.write("\n")


def welcome():
    s = Scene("Clip 1, played once: three windows find their places with the arrow shortcuts.")
    s.shots(6)
    s.focus(101, "Draft"); s.key("leftArrow"); s.shots(6)
    s.focus(102, "Inbox"); s.key("rightArrow"); s.key("upArrow"); s.shots(6)
    s.focus(103, "Start"); s.key("rightArrow"); s.key("downArrow"); s.shots(10)
    s.write("clip-1.json")


def accessibility():
    s = Scene("Clip 2, looping: with the permission granted the program moves the focused window from half to half.")
    s.focus(101, "Draft")
    for key in ["leftArrow", "rightArrow", "upArrow", "downArrow"]:
        s.key(key)
        s.shots(5)
    s.key("leftArrow"); s.key("upArrow"); s.shots(5)
    s.write("clip-2.json")


def modifier():
    s = Scene("Clip 3, looping: the move modifier held, a drag anywhere in a window moves it.")
    s.focus(102, "Inbox")
    s.shots(3)
    s.drag([800, 450], [500, 330], 10)
    s.shots(3)
    s.drag([500, 330], [800, 450], 10)
    s.shots(3)
    s.write("clip-3.json")


def throw_zone():
    s = Scene("Clip 4, looping: with the picker modifier held, a short flick of a window previews the zone its "
              "direction picks, with a dot where the throw began; on release the window lands there. Left, "
              "then up and to the right.")

    def throw(pid, title, start, end):
        s.focus(pid, title)
        s.shots(2)
        s.dump("windows")  # before the press
        s.shots(1)
        s.drag(start, end, 5, modifiers=PICKER, hold=5, while_held=["windows"])
        s.shots(4)  # the preview fades out
        s.dump("windows")  # landed
        s.shots(3)

    throw(103, "Start", [700, 570], [600, 570])  # 100 pt to the left: the inner ring's left half
    throw(102, "Inbox", [1000, 450], [1070, 380])  # 70 pt right and 70 pt up: the top-right quarter
    s.dump("log")
    s.write("clip-4.json")


def picker():
    s = Scene("Clip 5, played once: the picker modifier and a right click open the layout picker; a layout is "
              "chosen and the windows take its places.")
    s.focus(101, "Draft")
    s.shots(4)
    s.add({"do": "flags", "modifiers": CTRL_OPT},
          {"do": "mouse", "event": "rightDown", "at": [720, 450], "modifiers": CTRL_OPT},
          {"do": "mouse", "event": "rightUp", "at": [720, 450], "modifiers": CTRL_OPT},
          {"do": "flags", "modifiers": []})
    s.shots(5)
    for y in [430, 400, 370, 352]:
        s.add({"do": "mouse", "event": "moved", "at": [720, y]})
        s.shots(2)
    s.shots(6)
    s.add({"do": "mouse", "event": "leftDown", "at": [720, 352]}, {"do": "mouse", "event": "leftUp", "at": [720, 352]})
    s.shots(10)
    s.write("clip-5.json")


# The middles of the second and third tab on the group's bar (the bar spans the top of the left half), clear of
# their close buttons.
TAB_PILLS = [[350, 39], [554, 39]]


def tab_groups():
    s = Scene("Clip 6, looping: three overlapping windows gathered into one tab group (Control-Option-T), which "
              "takes a free half of the screen under its tab bar; a click on a tab shows that window, then the "
              "next one.",
              {"keyboardShortcuts": {"tabGroupOverlapping": {"keyCode": 17, "carbonModifiers": 6144}}})
    s.focus(101, "Draft")
    s.dump("windows")
    s.shots(6)
    s.key(17)
    s.shots(2)
    s.dump("status")
    s.dump("ui")
    s.shots(8)
    for tab in TAB_PILLS:
        s.add({"do": "mouse", "event": "leftDown", "at": tab}, {"do": "mouse", "event": "leftUp", "at": tab})
        s.shots(1)
        s.dump("status")
        s.dump("ui")
        s.shots(7)
    apps = [dict(APPS[0]), dict(APPS[1]), dict(APPS[2])]
    apps[1] = dict(apps[1], windows=[{"title": "Inbox", "frame": [[330, 200], [680, 440]]}])
    apps[2] = dict(apps[2], windows=[{"title": "Start", "frame": [[180, 300], [700, 430]]}])
    s.write("clip-6.json", apps)


WORKSPACE = {
    "id": "5B0E7A52-3C9D-4E51-9A0B-2F6C1D7E8A01", "name": "Work",
    "hotkey": {"keyCode": 40, "carbonModifiers": 6400},
    "restoreMode": "appsAndLayout", "hoverPreviewMode": "enabled", "otherWindowsBehavior": "doNothing",
    "adaptationMode": "smart", "fallbackWorkspaceIDs": [], "tabGroups": [],
    "capturedTopology": {"displays": [{"role": {"primary": {}}, "size": [1440, 900]}]},
    "createdAt": 788918400, "updatedAt": 788918400,
}


def workspace_window(bundle, title, x, width):
    return {"bundleID": bundle, "windowTitle": title, "displayRole": {"primary": {}}, "displayLogicalSize": [1440, 900],
            "relativeFrame": {"x": x, "y": 0, "width": width, "height": 1,
                              "leftAnchor": {"gap": {"kind": "outer"}} if x == 0 else {"fixed": {}},
                              "rightAnchor": {"gap": {"kind": "outer"}} if x + width >= 1 else {"fixed": {}},
                              "topAnchor": {"gap": {"kind": "outer"}}, "bottomAnchor": {"gap": {"kind": "outer"}}}}


def workspaces():
    ws = dict(WORKSPACE)
    ws["windows"] = [workspace_window("com.example.notes", "Draft", 0, 0.34),
                     workspace_window("com.example.mail", "Inbox", 0.34, 0.33),
                     workspace_window("com.example.browser", "Start", 0.67, 0.33)]
    s = Scene("Clip 7, looping: a stored workspace's shortcut puts every window back where it was captured.",
              {"workspaces.v1": [ws]})
    s.shots(6)
    s.key("k", ["control", "option", "command"])
    s.shots(12)
    s.focus(102, "Inbox"); s.key("leftArrow"); s.shots(4)
    s.focus(101, "Draft"); s.key("rightArrow"); s.shots(4)
    s.write("clip-7.json")


def all_set():
    s = Scene("The last step's still: a tidy desktop, taken once.")
    s.focus(101, "Draft"); s.key("leftArrow")
    s.focus(102, "Inbox"); s.key("rightArrow"); s.key("upArrow")
    s.focus(103, "Start"); s.key("rightArrow"); s.key("downArrow")
    s.add({"do": "advance", "seconds": 0.5})
    s.shots(1)
    s.write("still-8.json")


if __name__ == "__main__":
    for make in [welcome, accessibility, modifier, throw_zone, picker, tab_groups, workspaces, all_set]:
        make()
