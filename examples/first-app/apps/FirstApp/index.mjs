// The first app's start on the desktop: the root of the navigation, which lists this app and the
// apps below it (the board).
export class FirstApp extends App {
  run() {
    const apps = this.children;
    apps.push(this);
    UI.navigation.source = apps;
  }
}
