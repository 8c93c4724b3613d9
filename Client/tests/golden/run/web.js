//WEB app Node.DblClick handler implementation
(async ()=>{
  class ShopRunner extends App {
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
  App.__descs.push({ __dir: "", __path: "", __class: "ShopRunner", __id: "0123456789abcdef0123456789abcdef", __name: "ShopRunner", __label: "Shop \"best\"\\deals", __desc: "line one\r\nline two", __time: new Date() });
  let app = App.instances.find(a => a.id === "0123456789abcdef0123456789abcdef");  
  if (app && app.views)
      app.views[0].show();
  else
     app = new ShopRunner();
  if (app.run)
      app.run("/web/Shop");
})()