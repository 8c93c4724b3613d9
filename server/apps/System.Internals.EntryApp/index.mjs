// The first app of every console run. It gets the run's switches as its arguments: "app" names the
// app to run and "in" the file of that app's JSON arguments; the run ends with that app's result or
// error. Without "app" (a runner that serves the server's commands) it ends at once.

// The app of that name run with the arguments (an object of names and values); its result. The
// session's user must have the execute right on it.
export async function runApp(name, values = {}) {
  const found = App.where('NAME', WhereOperator.Equal, name).select();
  if (!found || found.length === 0) throw new Error(`Cannot run app ${name} because it does not exist.`);
  // Whoever starts an app by its name here needs the right to run it, as for a run of the app itself.
  if (!found[0].checkRight('x')) throw new Error("You do not have 'Execute' right granted on Apps");
  const args = new AppArguments();
  for (const [key, value] of Object.entries(values ?? {})) args[key] = value;
  const instance = await found[0].newInstanceAsync(args);
  if (typeof instance?.run !== 'function') throw new Error(`App ${name} has no run() method to run.`);
  return await instance.run();
}

// The arguments in the file: a JSON object, or nothing for an empty file.
export function readArguments(path) {
  if (!path) return {};
  let text = io.file.readText(path);
  if (text.charCodeAt(0) === 0xfeff) text = text.slice(1);
  if (text.trim() === '') return {};
  const values = JSON.parse(text);
  if (values === null || typeof values !== 'object' || Array.isArray(values))
    throw new Error(`The arguments in ${path} are no JSON object.`);
  return values;
}

export class EntryApp extends App {
  async run() {
    const name = this.args?.app;
    if (!name) return '';
    return await runApp(name, readArguments(this.args.in));
  }
}
