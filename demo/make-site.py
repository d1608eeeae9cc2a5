#!/usr/bin/env python3
"""Writes the sample content site into demo/site/ (pages, lists, pictures).

The output is committed; run this only to change the sample content. Pictures
are drawn with ImageMagick's `convert`. Every item lives in its own folder:
  <key>/<key>.htm      the item's document, the first entry of its list; read
                       from the reader's local copy, so it reaches its files
                       as ../../image_actu/<image base>/<file>
  <key>/index.html     the same item online (what the skip button opens)
  <key>/info_eng.html  the info page shown while the item downloads
  <key>/info_fr.html
  <key>/<files>        its style sheet and pictures
and its list is preload_morvane/<key>.txt, one full address per line, with
{{HOST}} standing for the server's host (the server fills it in).
"""
import html
import os
import shutil
import subprocess

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "site")
BASE = os.path.join(ROOT, "vostrim1", "actu", "data_morvane")
BASE_PATH = "/vostrim1/actu/data_morvane/"

# Colours the end-to-end tests look for on screen.
LOCAL_BAND = "#1F3B57"    # band of an item's local copy
ONLINE_BAND = "#7A3E12"   # band of an item's online page
INFO_BAND = "#5C7F3A"     # band of an info page
FRONT_BAND = "#2B2B2B"    # band of the language pages

FONT = "DejaVu-Sans"

ITEMS = [
    {
        "key": "harbour",
        "en": ("Morning at the harbour", "A sample story about a small harbour waking up."),
        "fr": ("Le port au matin", "Un article d'exemple sur un petit port qui s'&eacute;veille."),
        "main": "harbour_boats.png", "second": "harbour_quay.jpg", "frame": "#C0392B",
        "body_en": [
            "Before sunrise the fishing boats come back to the quay, one after another, "
            "and the first crates are set down on the wet stones.",
            "This is sample content for the morvane reader: the text and the pictures "
            "were made for the demonstration and describe no real place.",
            "The whole item, this page and its pictures, was copied into the reader's "
            "private folder before it was shown, so it reads without a connection.",
        ],
        "body_fr": [
            "Avant l'aube, les bateaux de p&ecirc;che rentrent au quai l'un apr&egrave;s l'autre, "
            "et les premi&egrave;res caisses sont pos&eacute;es sur les pierres mouill&eacute;es.",
            "Ceci est un contenu d'exemple pour le lecteur morvane : textes et images "
            "ont &eacute;t&eacute; faits pour la d&eacute;monstration.",
        ],
    },
    {
        "key": "spring_1",
        "en": ("Spring in the hills (1/2)", "First part of a sample series: the orchards."),
        "fr": ("Printemps dans les collines (1/2)", "Premi&egrave;re partie d'une s&eacute;rie d'exemple : les vergers."),
        "main": "hills.png", "second": "blossom.jpg", "frame": "#27AE60",
        "body_en": [
            "On the southern slopes the orchards are in bloom a week earlier than usual.",
            "Both parts of this sample series share one picture folder: the blossom "
            "picture is downloaded once and found again by the second part.",
        ],
        "body_fr": [
            "Sur les pentes sud, les vergers fleurissent une semaine plus t&ocirc;t que d'habitude.",
            "Les deux parties de cette s&eacute;rie partagent un dossier d'images.",
        ],
    },
    {
        "key": "spring_2",
        "en": ("Spring in the hills (2/2)", "Second part of a sample series: the meadows."),
        "fr": ("Printemps dans les collines (2/2)", "Seconde partie d'une s&eacute;rie d'exemple : les prairies."),
        "main": "meadow.png", "second": "blossom.jpg", "frame": "#8E44AD",
        "body_en": [
            "Higher up, the meadows are still wet from the snow, and the first flowers "
            "open between the stones.",
            "The blossom picture below was already stored by the first part.",
        ],
        "body_fr": [
            "Plus haut, les prairies sont encore humides de la neige.",
            "L'image des fleurs ci-dessous a d&eacute;j&agrave; &eacute;t&eacute; enregistr&eacute;e par la premi&egrave;re partie.",
        ],
    },
    {
        "key": "credits",
        "en": ("About this sample", "Who made this sample edition. Click anywhere to close the reader."),
        "fr": ("&Agrave; propos de cet exemple", "Qui a fait cette &eacute;dition d'exemple. Cliquez n'importe o&ugrave; pour fermer le lecteur."),
        "main": "logo.png", "second": None, "frame": "#D35400",
        "body_en": [
            "Pages, pictures and texts of this sample edition were written for the "
            "morvane demonstration and its tests.",
        ],
        "body_fr": [
            "Les pages, images et textes de cette &eacute;dition d'exemple ont &eacute;t&eacute; "
            "&eacute;crits pour la d&eacute;monstration de morvane.",
        ],
        # Both its info page and its document say "credit": whichever the
        # reader shows, a click on it then closes the reader.
        "info_title": "credit",
        "doc_title": "credit",
    },
]


def image_base(key):
    if len(key) > 2 and key[-2] == "_" and key[-1] in "123456789":
        return key[:-2]
    return key


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


def convert(*args):
    subprocess.run(["convert", *args], check=True)


def draw_main(item, path):
    w, h = 480, 300
    key = item["key"]
    common = ["-size", f"{w - 20}x{h - 20}"]
    if key == "harbour":
        draw = ["xc:#9EC5E0",
                "-fill", "#2E6A8E", "-draw", "rectangle 0,170 460,280",
                "-fill", "#F4D03F", "-draw", "circle 360,70 360,100",
                "-fill", "#ECF0F1", "-draw", "polygon 80,165 150,165 130,185 95,185",
                "-fill", "#ECF0F1", "-draw", "polygon 200,160 290,160 270,185 215,185",
                "-fill", "#34495E", "-draw", "rectangle 113,110 117,165",
                "-fill", "#34495E", "-draw", "rectangle 243,95 247,160",
                "-fill", "#7F8C8D", "-draw", "rectangle 0,230 460,280"]
    elif key == "spring_1":
        draw = ["xc:#BFE3F2",
                "-fill", "#7DBE5B", "-draw", "ellipse 120,260 220,120 0,360",
                "-fill", "#4E9A3A", "-draw", "ellipse 360,270 200,110 0,360",
                "-fill", "#F5B7C5", "-draw", "circle 110,150 110,165",
                "-fill", "#F5B7C5", "-draw", "circle 160,170 160,182",
                "-fill", "#F5B7C5", "-draw", "circle 300,180 300,194"]
    elif key == "spring_2":
        draw = ["xc:#D6EAF8",
                "-fill", "#A9CF54", "-draw", "rectangle 0,150 460,280",
                "-fill", "#F7DC6F", "-draw", "circle 90,200 90,206",
                "-fill", "#F7DC6F", "-draw", "circle 210,230 210,236",
                "-fill", "#FFFFFF", "-draw", "circle 320,190 320,196",
                "-fill", "#FFFFFF", "-draw", "circle 400,240 400,246",
                "-fill", "#FDFEFE", "-draw", "ellipse 330,60 60,20 0,360"]
    else:
        draw = ["xc:#FDF2E9",
                "-fill", "#D35400", "-font", FONT, "-pointsize", "44", "-gravity", "center",
                "-annotate", "+0-20", "morvane",
                "-fill", "#6E2C00", "-pointsize", "20", "-annotate", "+0+35", "sample edition"]
    convert(*common, *draw, "-bordercolor", item["frame"], "-border", "10",
            "-type", "Palette", "-strip", path)


def draw_second(name, path, seed):
    tint = {"harbour_quay.jpg": "#A0522D", "blossom.jpg": "#E91E63"}[name]
    convert("-size", "360x225", "-seed", str(seed), "plasma:", "-fill", tint, "-colorize", "35%",
            "-blur", "0x1", "-strip", "-quality", "90", path)


PAGE_STYLE = """body{margin:0;background:#FBF7EF;color:#222;font-family:'DejaVu Sans',Verdana,sans-serif;overflow:hidden}
#band{position:absolute;left:0;top:0;right:0;height:56px;background:BAND;color:#FFF}
#band h1{margin:0;padding:12px 40px;font-size:24px;font-weight:bold}
#main{position:absolute;left:40px;top:80px;width:480px;height:300px}
#second{position:absolute;left:40px;top:400px;width:240px;height:150px}
#text{position:absolute;left:560px;top:80px;width:400px;font-size:15px;line-height:1.5}
#text p.lead{font-style:italic;color:#555}
"""


def story(item, lang, online):
    """The item's document: its local copy (online=False) or its online page."""
    base = image_base(item["key"])
    prefix = "" if online else f"../../image_actu/{base}/"
    title, lead = item[lang]
    paragraphs = "\n".join(f"<p>{p}</p>" for p in item["body_" + lang])
    second = (f'<img id="second" src="{prefix}{item["second"]}" width="240" height="150" alt="">'
              if item["second"] else "")
    note = ("<p><small>Online edition.</small></p>" if online else "")
    return f"""<!DOCTYPE html>
<html><head><meta charset="us-ascii"><title>{item.get("doc_title", title)}</title>
<link rel="stylesheet" href="{prefix}story.css">
<style>#band{{background:{ONLINE_BAND if online else LOCAL_BAND}}}</style>
</head><body oncontextmenu="return false">
<div id="band"><h1>{title}</h1></div>
<img id="main" src="{prefix}{item["main"]}" width="480" height="300" alt="">
{second}
<div id="text"><p class="lead">{lead}</p>
{paragraphs}
{note}</div>
</body></html>
"""


def bilingual_story(item, online):
    # One document serves both languages: English first, French below.
    return story(item, "en", online).replace(
        "</div>\n</body>",
        "<hr>" + "\n".join(f"<p><i>{p}</i></p>" for p in item["body_fr"]) + "</div>\n</body>")


def info_page(item, lang):
    title, lead = item[lang]
    signal = item.get("info_title", "info")
    read = "read" if lang == "en" else "lire"
    waiting = ("The item is being copied to your computer; it opens by itself."
               if lang == "en" else
               "L'article est copi&eacute; sur votre ordinateur ; il s'ouvre tout seul.")
    if signal == "credit":
        script = ""
        button = ""
        waiting = ("Click anywhere on this page to close the reader."
                   if lang == "en" else "Cliquez n'importe o&ugrave; sur cette page pour fermer le lecteur.")
    else:
        # "done" asks the reader to show the local copy: on "read", or after 3 s.
        script = """<script>
var shown = false;
function done() { if (!shown) { shown = true; document.title = 'done'; } return false; }
setTimeout(done, 3000);
</script>"""
        button = f'<p><a class="read" href="#" onclick="return done()">{read}</a></p>'
    return f"""<!DOCTYPE html>
<html><head><meta charset="us-ascii"><title>{signal}</title>
{script}
<style>body{{margin:0;background:#F2F5EE;color:#222;font-family:'DejaVu Sans',Verdana,sans-serif;overflow:hidden}}
#band{{position:absolute;left:0;top:0;right:0;height:56px;background:{INFO_BAND}}}
#box{{position:absolute;left:40px;top:90px;width:640px;font-size:16px;line-height:1.5}}
h1{{font-size:26px}}
a.read{{display:inline-block;padding:4px 24px;border:1px solid #333;background:#FFF;color:#000;text-decoration:none}}
a.read:hover{{background:#3C3C3C;color:#FFF}}</style>
</head><body oncontextmenu="return false">
<div id="band"></div>
<div id="box"><h1>{title}</h1><p>{lead}</p><p>{waiting}</p>{button}</div>
</body></html>
"""


def language_page(lang):
    title = "Progress..." if lang == "en" else "Progression..."
    if lang == "en":
        heading, lines = "morvane sample edition", [
            "Welcome. The front page opens in a moment.",
            "Move the mouse to show the toolbar: its menu button slides in the list of items, "
            "the skip button opens the item online, the close button ends the reader. "
            "Escape closes it at once.",
            "All pages, pictures and texts here are sample content."]
    else:
        heading, lines = "&eacute;dition d'exemple morvane", [
            "Bienvenue. La une s'ouvre dans un instant.",
            "Bougez la souris pour montrer la barre d'outils : son bouton menu fait "
            "glisser la liste des articles. &Eacute;chap ferme le lecteur.",
            "Pages, images et textes sont des contenus d'exemple."]
    paragraphs = "\n".join(f"<p>{p}</p>" for p in lines)
    return f"""<!DOCTYPE html>
<html><head><meta charset="us-ascii"><title>{title}</title>
<script>if (top != self) top.location.href = self.location.href;</script>
<style>body{{margin:0;background:#FFFFFF;color:#222;font-family:'DejaVu Sans',Verdana,sans-serif;overflow:hidden}}
#band{{position:absolute;left:0;top:0;right:0;height:56px;background:{FRONT_BAND}}}
#box{{position:absolute;left:40px;top:90px;width:640px;font-size:16px;line-height:1.5}}</style>
</head><body oncontextmenu="return false">
<div id="band"></div>
<div id="box"><h1>{heading}</h1>
{paragraphs}</div>
</body></html>
"""


MENU_ITEM_TOP = 48
MENU_ITEM_STEP = 72
MENU_ITEM_HEIGHT = 64


def menu_page():
    entries = []
    for i, item in enumerate(ITEMS):
        top = MENU_ITEM_TOP + i * MENU_ITEM_STEP
        entries.append(
            f'<a class="item" style="top:{top}px;border-left-color:{item["frame"]}" href="#" '
            f'onclick="return choose(\'{item["key"]}\')">{item["en"][0]}'
            f'<br><i>{item["fr"][0]}</i></a>')
    front = ITEMS[0]["key"]
    return f"""<!DOCTYPE html>
<html><head><meta charset="us-ascii"><title>menu</title>
<script>
// Choosing an item turns this page's title into the item's address, and the
// title stays so (the reader's skip button reads it). Choosing the same item
// again goes through "menu" first, long enough for the reader to see a change.
var again = 0;
function choose(key) {{
  var address = 'web://' + location.host + '{BASE_PATH}' + key + '/load.html';
  clearTimeout(again);
  if (document.title === address) {{
    document.title = 'menu';
    again = setTimeout(function () {{ document.title = address; }}, 300);
  }} else {{
    document.title = address;
  }}
  return false;
}}
// The front page opens by itself once per session (not when the menu is shown
// again, nor when the reader reloads the page after its web process ended).
// The mark is kept in sessionStorage, which such a reload keeps; window.name
// does not survive it.
function firstShow() {{
  try {{
    if (sessionStorage.getItem('morvane-menu') !== null) return false;
    sessionStorage.setItem('morvane-menu', 'shown');
    return true;
  }} catch (e) {{
    if (window.name === 'morvane-menu') return false;
    window.name = 'morvane-menu';
    return true;
  }}
}}
window.onload = function () {{
  if (firstShow()) setTimeout(function () {{ choose('{front}'); }}, 1000);
}};
</script>
<style>body{{margin:0;background:#202428;color:#EEE;font-family:'DejaVu Sans',Verdana,sans-serif;font-size:10px;overflow:hidden}}
h1{{position:absolute;left:6px;top:8px;margin:0;font-size:12px;color:#FFF}}
a.item{{position:absolute;left:4px;width:96px;height:{MENU_ITEM_HEIGHT - 10}px;padding:4px;border-left:4px solid;background:#2E343A;color:#EEE;text-decoration:none;overflow:hidden;cursor:default}}
a.item:hover{{background:#3C3C3C;color:#FFF}}</style>
</head><body oncontextmenu="return false">
<h1>menu</h1>
{chr(10).join(entries)}
</body></html>
"""


def goodbye_page():
    return """<!DOCTYPE html>
<html><head><meta charset="us-ascii"><title>fin</title>
<style>body{margin:0;background:#FFFFFF;color:#222;font-family:'DejaVu Sans',Verdana,sans-serif;overflow:hidden}
#box{position:absolute;left:0;right:0;top:40%;text-align:center;font-size:22px}</style>
</head><body oncontextmenu="return false">
<div id="box"><b>Goodbye</b><br><i>Au revoir</i></div>
</body></html>
"""


def main():
    if os.path.isdir(os.path.join(ROOT, "vostrim1")):
        shutil.rmtree(os.path.join(ROOT, "vostrim1"))
    write(os.path.join(BASE, "index_eng.html"), language_page("en"))
    write(os.path.join(BASE, "index_fr.html"), language_page("fr"))
    write(os.path.join(BASE, "menu_morvane", "index.html"), menu_page())
    write(os.path.join(BASE, "extra_morvane", "fin.htm"), goodbye_page())
    style = PAGE_STYLE.replace("BAND", LOCAL_BAND)
    seeds = {"harbour_quay.jpg": 7, "blossom.jpg": 11}
    for item in ITEMS:
        key = item["key"]
        folder = os.path.join(BASE, key)
        os.makedirs(folder, exist_ok=True)
        files = [f"{key}.htm", "story.css", item["main"]] + ([item["second"]] if item["second"] else [])
        write(os.path.join(folder, f"{key}.htm"), bilingual_story(item, online=False))
        write(os.path.join(folder, "index.html"), bilingual_story(item, online=True))
        write(os.path.join(folder, "story.css"), style)
        write(os.path.join(folder, "info_eng.html"), info_page(item, "en"))
        write(os.path.join(folder, "info_fr.html"), info_page(item, "fr"))
        draw_main(item, os.path.join(folder, item["main"]))
        if item["second"]:
            draw_second(item["second"], os.path.join(folder, item["second"]), seeds[item["second"]])
        lines = "".join(f"http://{{{{HOST}}}}{BASE_PATH}{key}/{name}\n" for name in files)
        write(os.path.join(BASE, "preload_morvane", f"{key}.txt"), lines)
    # Items sharing an image base share files of the same name: keep them identical.
    shared = os.path.join(BASE, "spring_1", "blossom.jpg")
    shutil.copyfile(shared, os.path.join(BASE, "spring_2", "blossom.jpg"))


if __name__ == "__main__":
    main()
