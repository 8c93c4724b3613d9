//js WEB app Node.DblClick handler implementation
(async ()=>{
  class webRunner extends App {
    constructor(args) {
        super();
        class Page extends PageView {
            constructor(app) {
               super(app);
               this.appView = new FileView(this);
               this.appView.align = Align.Client;
               this.appView.kind = ".html";
            }
        }
        this.pageView = new Page(this);
    }
    run(url) {
        this.pageView.appView.source = url;
    }
  }
  App.__descs.push({ __dir: "", __path: "", __class: "webRunner", __id: "0123456789abcdef0123456789abcdef", __name: "webRunner", __label: "Web", __desc: "", __time: new Date() });

  let url = "";
  const path = process.getBuiltinModule("node:path");
  const fs = process.getBuiltinModule("node:fs/promises");
  let desc = App.__descs.findLast(d => d.__name == "web");
  if(desc && desc.__time < new Date("2026-03-04T05:06:07.250Z"))
     unrequire("quorvane:web");
  const {web} = await import("quorvane:web");
  if( !web ) {
      ui.messages.addWarning("Cannot start app web. web class does not exist in app:web");
      return false;
  }
  let app = new web();
  if (!app.run) 
      ui.messages.addWarning("Javascript WEB app web must have run() method that returns either html content or an absolute file path containing desired content (with appropriate file extension).");
  var res = await app.run();
  if (res instanceof HTTPResponse) {
    url = env.getTempFile(res.header("Content-Type").startsWith("text/html") ? ".html" : ".txt");
    await fs.writeFile(url, res.data, "utf8");
  }
  else if (typeof res === "string" || res instanceof String) {
    if (path.isAbsolute(res)) {
       url = res;
    }
    else {
      url = env.getTempFile(".html");
      await fs.writeFile(url, res, "utf8");
    }
  }

  let runner = App.instances.find( a => a.id === "0123456789abcdef0123456789abcdef" );
  if (runner && runner.views)
      runner.views[0].show();
  else
     runner = new webRunner();
  if (runner.run)
      runner.run(url);
})()