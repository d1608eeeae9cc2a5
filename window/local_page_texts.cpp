/*
 * Builds the program's local pages, each a file name and its text in pieces. The intro links to
 * two language frame pages; each puts check.htm in a full-height frame and, in the other frame, a
 * page that refreshes at once to the content base's index for that language. check.htm moves to
 * no.htm after five seconds, and both of no.htm's buttons set the document title to "erreur".
 */
#include "window/local_page_texts.h"

namespace morvane {

namespace {

// Hides scroll bars; shared by the frame and redirect pages, while check.htm repeats the same
// style literally.
const char* const kStyleHidden = "<style type='text/css'>BODY{overflow:hidden;}</style>";

// ROWS=100%,* gives check.htm the whole height and leaves the rest to the frame that loads the
// redirect page.
std::string framePage(const char* redirect) {
  return std::string("<html><head><title>00-00-0000</title></head>") + kStyleHidden +
         "<FRAMESET BORDER=0 ROWS=100%,*><frame scrolling='NO' noresize src='check.htm'><frame src='" + redirect +
         "'></frameset><noframes><body></body></noframes></html>";
}

// Refreshes at once to contentBase plus page, for example to contentBase + "index_eng.html" for
// eng.htm.
std::string redirectPage(const std::string& contentBase, const char* page) {
  return "<head><META HTTP-EQUIV=refresh CONTENT=0;URL=" + contentBase + page + ">" + kStyleHidden + "</head>";
}

// Button styles shared by no.htm and intro.htm; the hover rule keeps the size and swaps the
// colours.
const char* const kButtonOn =
    "a.on{cursor:default;FONT-SIZE:11px;BACKGROUND:white;WIDTH:100px;COLOR:black;FONT-FAMILY:verdana,arial;"
    "POSITION:relative;HEIGHT:15px;TEXT-ALIGN:center;TEXT-DECORATION:none;border:1px outset #000000;"
    "padding-top:-4px;padding-bottom:-4px;}";
const char* const kButtonHover =
    "a.on:hover{cursor:default;FONT-SIZE:11px;BACKGROUND:#3C3C3C;WIDTH:100px;COLOR:white;"
    "FONT-FAMILY:verdana,arial;POSITION:relative;HEIGHT:15px;TEXT-ALIGN:center;TEXT-DECORATION:none;"
    "border:1px outset #000000;padding-top:-4px;padding-bottom:-4px;}";
const char* const kBody =
    "body,td,th{color:#000000;}body{background-color:#FFFFFF;overflow:hidden;margin:0;padding:0;}";
// A 700 by 580 box centred by placing it at 50% and 45% and pulling it back by half its size with
// negative margins.
const char* const kCentre =
    "#centre{position:absolute;left:50%;top:45%;width:700px;height:580px;margin-top:-290px;margin-left:-350px;}";

}  // namespace

std::vector<LocalPage> localPages(const std::string& contentBase) {
  std::vector<LocalPage> pages;
  pages.push_back({"i_eng.htm", {framePage("eng.htm")}});
  pages.push_back({"i_fr.htm", {framePage("fr.htm")}});
  pages.push_back({"eng.htm", {redirectPage(contentBase, "index_eng.html")}});
  pages.push_back({"fr.htm", {redirectPage(contentBase, "index_fr.html")}});
  // Unless something replaces this frame first, the script moves to no.htm after 5000
  // milliseconds.
  pages.push_back({"check.htm",
                   {"<html><head><script language='Javascript'>function nada(){window.location='no.htm'};"
                    "setTimeout('nada()','5000');</script><style type='text/css'>BODY{overflow:hidden;}</style></head>"
                    "<body oncontextmenu='return false'><center><br><br><br><br><br><b><font face='Arial' size='4' "
                    "color='black'>Connection...</font></b></center></body></html>"}});
  // If shown inside a frame, the script sets the parent's location to this page, so the error
  // fills the window.
  pages.push_back(
      {"no.htm",
       {"<html><head><title>00-00-0000</title><title>no data</title>",
        "<script language='Javascript'>if(parent.frames.length)parent.location.href=self.location;"
        "function titre() {document.title='erreur';}</script>",
        std::string("<style type='text/css'>") + kBody, kButtonOn, kButtonHover, std::string(kCentre) + "</style>",
        "</head><body oncontextmenu='return false'><center><div id='centre'>", "<br><br><br><br><br><b><br>",
        "<font face='Arial' size='4' color='black'>Enable to connect.<br>Check your Internet connection.<br><br>"
        "<br><i>Communication impossible.<br>Veuillez v&eacute;rifier votre connexion Internet.</font></b>",
        "<br><br><br><br><br><br><br>",
        "<a class='on' href='javascript:titre();'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;QUIT&nbsp;&nbsp;"
        "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</a>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<a class='on' "
        "href='javascript:titre();'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;QUITTER&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</a>",
        "</div></center></body></html>"}});
  // The language buttons open i_eng.htm and i_fr.htm, the frame pages built above; the movie is
  // the relative file 00.swf.
  pages.push_back(
      {"intro.htm",
       {"<html><head><title>00-00-0000</title><style type='text/css'>", kBody, kButtonOn, kButtonHover, kCentre,
        "</style></head><body oncontextmenu='return false'><center><div id='centre'>",
        "<object width='450' height='256'><param name=movie value=00.swf><param name=quality value=high>"
        "<param name=menu value=false><embed src='00.swf' menu='false' quality=high width='450' "
        "height='256'></embed></object>",
        "<br><br><br><br>",
        "<a class='on' href='i_eng.htm'>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;ENGLISH&nbsp;&nbsp;&nbsp;&nbsp;"
        "&nbsp;&nbsp;</a>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;<a class='on' href='i_fr.htm'>"
        "&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;FRAN&Ccedil;AIS&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</a>",
        "<br><br><br><br><br><br>",
        "<font face='Verdana, Arial' size='5'><b>independent media<br><i>m&eacute;dia ind&eacute;pendant</i>"
        "</b></font>",
        "<br><br><br><br><br><br><br><br>",
        "<font face='Arial' size='1'>fast line connection<br><i>connexion haut d&eacute;bit</i></font>",
        "</div></center></body></html>"}});
  return pages;
}

}  // namespace morvane
