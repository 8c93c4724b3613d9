//default Node.DblClick handler implementation
(async ()=>{
  let desc = App.__descs.findLast(d => d.__name == "Sales.Orders");
  if(desc && desc.__time < new Date("2026-03-04T05:06:07.250Z")) 
     unrequire("quorvane:Sales.Orders");
  const {Orders} = await import("quorvane:Sales.Orders");
  if( !Orders ) {
    ui.messages.addWarning("Cannot start app Sales.Orders. Orders class does not exist in app:Sales.Orders");
    return;
  }
  let view = Orders.instances[0]?.views[0];
  if (view) {
    view.show();
    return;
  }
  ui.view.lock();
  try {
    var app = new Orders();
  }
  finally {
    ui.view.unlock();
  }
  if (app.run)
    await app.run();
})()