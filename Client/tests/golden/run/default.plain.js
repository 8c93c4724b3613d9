//default Node.DblClick handler implementation
(async ()=>{
  const {Orders} = await import("quorvane:Sales.Orders");
  if( !Orders ) {
    ui.messages.addWarning("Cannot start app Sales.Orders. Orders class does not exist in app:Sales.Orders");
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