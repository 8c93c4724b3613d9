// The base of the apps that hold other apps' views in their own: a plain app with no commands of
// its own. Every session context publishes it as the global Container.
export class Container extends App {
  static get commands() { return []; }
}
