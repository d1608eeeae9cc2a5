// Embedded web views: the view, its main frame, the frame's data source with
// the page title, address objects, and the two delegate interfaces through
// which the engine asks the program.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/files/folder_item.h"

namespace platform {

// An address object.
class URL {
 public:
  explicit URL(std::string text) : text_(std::move(text)) {}
  const std::string& Str() const { return text_; }

 private:
  std::string text_;
};
using URLPtr = std::shared_ptr<const URL>;

// An address from text (base address always none here); null when the text is
// no valid absolute address.
URLPtr NewURLFromString(const std::string& text);
// The file address of a folder item; null for a null item.
URLPtr NewURLFromFile(const FolderItemPtr& file);

// A request the engine asks about; its address may be missing.
struct URLRequest {
  URLPtr url;
};

// What the engine tells about a navigation or new-window action.
using ActionInformation = std::map<std::string, std::string>;
// One readable line for an action information (for CFShow).
std::string describe(const ActionInformation& info);

struct Rect {
  float left = 0, top = 0, width = 0, height = 0;
};

class WebDataSource {
 public:
  virtual ~WebDataSource() = default;
  // The title of the shown document; none until the engine has given it for
  // this document. A document without a title has the empty title once loaded.
  virtual std::optional<std::string> PageTitle() const = 0;
};

class WebFrame {
 public:
  virtual ~WebFrame() = default;
  // Starts loading the address and returns at once; a null address is ignored.
  virtual void LoadRequestURL(const URLPtr& url) = 0;
  // Null until the frame has shown a document.
  virtual std::shared_ptr<WebDataSource> DataSource() = 0;
};

class WebView;

// Decisions: 1 lets the engine go ahead, 3 drops the navigation.
enum PolicyDecision : int { kPolicyUse = 1, kPolicyIgnore = 3 };

class WebPolicyDelegate {
 public:
  virtual ~WebPolicyDelegate() = default;
  virtual int DecidePolicyForNavigationAction(const ActionInformation& info, const URLRequest* request,
                                              WebFrame* frame) = 0;
  virtual int DecidePolicyForNewWindowAction(const ActionInformation& info, const URLRequest* request,
                                             WebFrame* frame) = 0;
  virtual int DecidePolicyForMIMEType(const std::string& mimeType, const URLRequest* request, WebFrame* frame) = 0;
  virtual void UnableToImplementPolicyWithError(int code, const std::string& message, WebFrame* frame) = 0;
};

class WebUIDelegate {
 public:
  virtual ~WebUIDelegate() = default;
  virtual std::shared_ptr<WebView> CreateWebViewWithRequest(WebView& view, const URLRequest* request) = 0;
  virtual void Show(WebView& view) = 0;
  virtual void Closed(WebView& view) = 0;
  virtual void Focus(WebView& view) = 0;
  virtual void Unfocus(WebView& view) = 0;
  virtual bool AreToolbarsVisible(WebView& view) = 0;
  virtual void SetToolbarsVisible(WebView& view, bool visible) = 0;
  virtual bool IsStatusBarVisible(WebView& view) = 0;
  virtual void SetStatusBarVisible(WebView& view, bool visible) = 0;
  virtual bool IsResizable(WebView& view) = 0;
  virtual void SetResizable(WebView& view, bool resizable) = 0;
  virtual void SetFrame(WebView& view, const Rect& frame) = 0;
  virtual Rect GetFrame(WebView& view) = 0;
  virtual void SetContentRect(WebView& view, const Rect& rect) = 0;
  virtual Rect GetContentRect(WebView& view) = 0;
  virtual void MouseDidMoveOverElement(WebView& view, const ActionInformation& element, int modifierFlags) = 0;
  // Null: no context menu.
  virtual std::shared_ptr<void> ContextMenuItemsForElement(WebView& view, const ActionInformation& element) = 0;
};

class WebView {
 public:
  virtual ~WebView() = default;
  // Makes the engine's view; 0 on success.
  virtual int Create() = 0;
  // The top frame; null before Create.
  virtual WebFrame* MainFrame() = 0;
  void setWebPolicyDelegate(std::shared_ptr<WebPolicyDelegate> d) { policy_ = std::move(d); }
  void setWebUIDelegate(std::shared_ptr<WebUIDelegate> d) { ui_ = std::move(d); }
  WebPolicyDelegate* policyDelegate() const { return policy_.get(); }
  WebUIDelegate* uiDelegate() const { return ui_.get(); }

  // Lets a page of the content server, shown inside a frame of one of the
  // program's own local frame pages, take over the whole view when the server
  // answers it with success (see the WebKit backend for why). Empty: off.
  void setFrameTakeover(std::string localFramePagePrefix, std::string contentBase) {
    takeoverLocalPrefix_ = std::move(localFramePagePrefix);
    takeoverContentBase_ = std::move(contentBase);
  }
  const std::string& takeoverLocalPrefix() const { return takeoverLocalPrefix_; }
  const std::string& takeoverContentBase() const { return takeoverContentBase_; }

  // Keeps the view's local files inside this folder (a path): no page, frame
  // or part of a page is loaded from a file outside it, whoever asks. Set
  // before Create. Empty: any local file.
  void setLocalFolder(std::string folder) { localFolder_ = std::move(folder); }
  const std::string& localFolder() const { return localFolder_; }

 private:
  std::shared_ptr<WebPolicyDelegate> policy_;
  std::shared_ptr<WebUIDelegate> ui_;
  std::string takeoverLocalPrefix_;
  std::string takeoverContentBase_;
  std::string localFolder_;
};
using WebViewPtr = std::shared_ptr<WebView>;

class WebEngine {
 public:
  virtual ~WebEngine() = default;
  virtual WebViewPtr newView() = 0;
};
void setWebEngine(WebEngine* e);
WebEngine& webEngine();
// A new view of the installed engine.
WebViewPtr NewWebView();

}  // namespace platform
