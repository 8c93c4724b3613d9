// The users and groups of the system: the users and the groups each on a tab, found by name, and
// beside them the focused one as an administrator edits it: its label, e-mail, whether it may log
// in, its language and lock period, a new password for a user, and the groups a user belongs to or
// the members of a group, added and removed there. New User and New Group make new ones. The
// accounts of a directory storage (SYS$DSGRANTEE) are listed for reading only.
import { classRowNamed, make, scriptClass } from 'quorvane:System.Internals.PropertiesApp/kit.mjs';

export const SPasswordsDiffer = 'The two passwords differ.';
export const SPasswordEmpty = 'Type the new password twice.';
export const SPasswordReset = 'The password of %s is reset.';
export const SSaved = '%s is saved.';
export const SNoName = 'A new user or group needs a name.';

const SDirectoryClass = 'SYS$DSGRANTEE';

function text(value) {
  return value === undefined || value === null ? '' : String(value);
}

function field(grantee, name) {
  try {
    return grantee.getField(name).value;
  } catch {
    return undefined;
  }
}

// A records view that shows and changes nothing of its own.
function readOnlyList(parent, properties) {
  const list = make(RecordsView, parent, properties);
  Object.assign(list.options, { readOnly: true, delete: false, remove: false });
  return list;
}

// A row of the editor: a label on the left, the control of the class taking the rest.
function row(parent, name, label, ViewClass, properties = {}) {
  const line = make(PanelView, parent, { name: name + 'Row', align: Align.Top, height: 28, border: false });
  make(TextView, line, { align: Align.Left, width: 130, text: label, margins: 4 });
  return make(ViewClass, line, { name, align: Align.Client, margins: 2, ...properties });
}

function button(parent, name, caption, align, click) {
  const view = make(Button, parent, { name, caption, align, margins: 2 });
  if (align === Align.Top) view.height = 30;
  else view.width = 110;
  view.click(click);
  return view;
}

export class GranteeSearchApp extends App {
  get directory() {
    return text(this.args?.dataClass) === SDirectoryClass;
  }

  async run() {
    const page = new PageView(this);
    page.caption = this.directory ? 'Directory users' : 'Users and groups';
    this.page = page;

    this.filterBox = make(TextEditView, page, { name: 'filter', align: Align.Top, textHint: 'Find by name', margins: 4 });
    this.filterBox.change(() => this.find());
    const list = readOnlyList(page, { name: 'grantees', align: Align.Left, width: 520 });
    list.contextMenu(() => this.commands);
    this.list = list;

    if (this.directory) {
      const jsName = await this.directoryScriptName();
      list.source = (await scriptClass(jsName)).select();
      page.show();
      return this;
    }

    const columns = () => [
      new Attribute({ name: 'NAME', label: 'Name' }),
      new Attribute({ name: 'LABEL', label: 'Label' }),
      new Attribute({ name: 'ENABLED', label: 'Enabled' }),
      new Attribute({ name: 'EMAIL', label: 'E-mail' }),
    ];
    list.fields = [columns(), columns()];
    list.source = [Management.users, Management.groups];
    list.captions = ['Users', 'Groups'];
    list.focusRecord((e) => this.show(e.record));

    new Splitter(page).align = Align.Left;
    this.makeEditor(page);
    this.show(undefined);
    page.show();
    return this;
  }

  async directoryScriptName() {
    const found = await classRowNamed(SDirectoryClass);
    if (!found) throw new Error('This system has no directory storage.');
    return text(found.getField('JSNAME').value);
  }

  get commands() {
    if (this.directory) return [{ group: 'Users and groups', label: 'Refresh', shortcut: 'F5', command: () => this.find() }];
    const editing = () => !!this.grantee;
    const user = () => !!this.grantee && !this.grantee.isGroup;
    return [
      { group: 'Users and groups', label: 'New User', shortcut: 'Ctrl+N', icon: 'add', command: () => this.newGrantee(false) },
      { group: 'Users and groups', label: 'New Group', shortcut: 'Ctrl+G', command: () => this.newGrantee(true) },
      { group: 'Users and groups', label: 'Save', shortcut: 'Ctrl+S', icon: 'save', enabled: editing, command: () => this.save() },
      { group: 'Users and groups', label: 'Reset Password', enabled: user, command: () => this.resetPassword() },
      { group: 'Users and groups', label: 'Find', shortcut: 'F3', command: () => this.find() },
    ];
  }

  makeEditor(page) {
    const editor = make(ScrollableView, page, { name: 'editor', align: Align.Client, border: false });
    this.editor = editor;
    this.heading = make(TextView, editor, { name: 'heading', align: Align.Top, margins: 6 });
    this.nameBox = row(editor, 'name', 'Name', TextEditView);
    this.labelBox = row(editor, 'label', 'Label', TextEditView);
    this.emailBox = row(editor, 'email', 'E-mail', TextEditView);
    this.enabledBox = row(editor, 'enabled', 'Enabled', CheckBoxView, { text: 'May log in' });
    this.languageBox = row(editor, 'language', 'Language', ComboBoxView,
                           { texts: ['', ...(env.languages ?? []).map((l) => l.code)] });
    this.lockBox = row(editor, 'lockPeriod', 'Lock period', TextEditView,
                       { textHint: 'Minutes a record stays locked; 0 for the system default' });
    const buttons = make(PanelView, editor, { align: Align.Top, height: 34, border: false });
    this.saveButton = button(buttons, 'save', 'Save', Align.Left, () => this.act(() => this.save()));

    // A new password for a user, typed twice and never shown.
    const password = make(PanelView, editor, { name: 'password', align: Align.Top, height: 96, border: false });
    this.passwordPanel = password;
    this.passwordBox = row(password, 'newPassword', 'New password', TextEditView, { passwordChar: '*' });
    this.repeatBox = row(password, 'repeatPassword', 'Repeat it', TextEditView, { passwordChar: '*' });
    button(password, 'resetPassword', 'Reset Password', Align.Top, () => this.act(() => this.resetPassword()));

    // The groups of a user, the members of a group.
    this.membersHeading = make(TextView, editor, { name: 'membersHeading', align: Align.Top, margins: 6 });
    const pick = make(PanelView, editor, { align: Align.Top, height: 32, border: false });
    this.candidatesBox = make(ComboBoxView, pick, { name: 'candidates', align: Align.Client, fixed: true, margins: 2 });
    button(pick, 'removeMember', 'Remove', Align.Right, () => this.act(() => this.removeMembership()));
    button(pick, 'addMember', 'Add', Align.Right, () => this.act(() => this.addMembership(this.candidatesBox.text)));
    this.membersList = readOnlyList(editor, { name: 'members', align: Align.Client, height: 200 });
    this.membersList.fields = [new Attribute({ name: 'NAME', label: 'Name' }), new Attribute({ name: 'LABEL', label: 'Label' })];
  }

  // What fails is told in the messages panel.
  act(action) {
    return Promise.resolve()
      .then(action)
      .catch((e) => UI.messages.addError(e?.message ?? String(e)));
  }

  // The grantee's values in the editor; none shows an empty, disabled editor.
  show(grantee) {
    this.grantee = grantee;
    const has = !!grantee;
    const group = has && grantee.isGroup;
    this.heading.text = !has ? 'Choose a user or a group' : grantee.isNew ? (group ? 'New group' : 'New user')
                                                                          : (group ? 'Group ' : 'User ') + text(field(grantee, 'NAME'));
    this.nameBox.text = has ? text(field(grantee, 'NAME')) : '';
    this.nameBox.readOnly = !has || !grantee.isNew;
    this.labelBox.text = has ? text(field(grantee, 'LABEL')) : '';
    this.emailBox.text = has ? text(field(grantee, 'EMAIL')) : '';
    this.enabledBox.checked = has && text(field(grantee, 'ENABLED')) !== 'F';
    this.languageBox.text = has ? text(field(grantee, 'LANG')) : '';
    this.lockBox.text = has ? text(field(grantee, 'LOCKPER') ?? 0) : '';
    for (const box of [this.labelBox, this.emailBox, this.enabledBox, this.lockBox, this.saveButton])
      box.enabled = has;
    this.languageBox.enabled = has && !group;
    this.passwordPanel.visible = has && !group && !grantee.isNew;
    this.passwordBox.text = '';
    this.repeatBox.text = '';
    this.showMemberships();
  }

  // The memberships of the grantee and the groups (for a user) or users (for a group) it may add.
  showMemberships() {
    const grantee = this.grantee;
    const saved = !!grantee && !grantee.isNew;
    const group = saved && grantee.isGroup;
    this.membersHeading.text = !saved ? '' : group ? 'Members' : 'Member of';
    this.membersList.source = undefined;
    const current = saved ? (group ? grantee.members : grantee.memberOf) : undefined;
    // Every grantee is related to itself on the server: the list leaves that one out.
    if (current) {
      this.membersList.source = current;
      this.membersList.filter = [{ field: 'NAME', operator: WhereOperator.NotEqual, value: text(field(grantee, 'NAME')) }];
    }
    const taken = new Set(current ? [...current].map((g) => text(field(g, 'NAME'))) : []);
    const pool = !saved ? [] : [...(group ? Management.users : Management.groups)];
    this.candidatesBox.texts = pool.map((g) => text(field(g, 'NAME'))).filter((n) => n !== '' && !taken.has(n) &&
                                                                                 n !== text(field(grantee, 'NAME')));
    for (const view of [this.candidatesBox, this.membersList]) view.enabled = saved;
  }

  // The users and groups whose name holds the text.
  find() {
    if (this.directory) {
      this.list.source = this.list.source;
      return;
    }
    const wanted = this.filterBox.text.trim();
    this.list.filter = wanted === '' ? [] : [{ field: 'NAME', operator: WhereOperator.Containing, value: wanted },
                                             { field: 'NAME', operator: WhereOperator.Containing, value: wanted }];
  }

  newGrantee(group) {
    const set = group ? Management.groups : Management.users;
    const grantee = set.add(group ? 'group' : 'user', '');
    this.show(grantee);
    this.nameBox.text = '';
    this.nameBox.focus();
    return grantee;
  }

  // The editor's values onto the grantee, saved; a new one lists and stays focused.
  save() {
    const grantee = this.grantee;
    if (!grantee) return undefined;
    const added = grantee.isNew;
    const name = this.nameBox.text.trim();
    if (added) {
      if (name === '') throw new Error(SNoName);
      grantee.getField('NAME').value = name;
    }
    const period = Number.parseInt(this.lockBox.text.trim() || '0', 10);
    if (!Number.isFinite(period) || period < 0) throw new Error('The lock period is a whole number of minutes.');
    grantee.getField('LABEL').value = this.labelBox.text;
    grantee.getField('EMAIL').value = this.emailBox.text;
    grantee.getField('ENABLED').value = this.enabledBox.checked ? 'T' : 'F';
    grantee.getField('LOCKPER').value = period;
    if (!grantee.isGroup) grantee.getField('LANG').value = this.languageBox.text;
    grantee.save();
    UI.messages.addInfo(SSaved.replace('%s', text(field(grantee, 'NAME'))));
    if (added) {
      this.list.source = [Management.users, Management.groups];
      this.list.focused = grantee;
    }
    this.show(grantee);
    return grantee;
  }

  // A user's new password: the server's texts tell who may not and whose cannot be reset.
  resetPassword(password = this.passwordBox.text, repeated = this.repeatBox.text) {
    const grantee = this.grantee;
    if (!grantee || grantee.isGroup) return false;
    if (!password) throw new Error(SPasswordEmpty);
    if (password !== repeated) throw new Error(SPasswordsDiffer);
    grantee.resetPassword(password);
    this.passwordBox.text = '';
    this.repeatBox.text = '';
    UI.messages.addInfo(SPasswordReset.replace('%s', text(field(grantee, 'NAME'))));
    return true;
  }

  // A user joins the group of that name, or a group takes the user of that name.
  addMembership(name) {
    const grantee = this.grantee;
    if (!grantee || grantee.isNew || !name) return undefined;
    const pool = grantee.isGroup ? Management.users : Management.groups;
    const other = [...pool].find((g) => text(field(g, 'NAME')) === name);
    if (!other) throw new Error(`There is no ${grantee.isGroup ? 'user' : 'group'} ${name}.`);
    const added = (grantee.isGroup ? grantee.members : grantee.memberOf).add(other);
    this.showMemberships();
    return added;
  }

  // The focused membership ends.
  removeMembership() {
    const focused = this.membersList.focused;
    if (!focused) return false;
    focused.delete();
    this.showMemberships();
    return true;
  }
}
