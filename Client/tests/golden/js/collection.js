__apps.prototype[Symbol.iterator] = function* () {
  const n = this.length || 0;
  for (let i = 0; i < n; i++) yield this[i];
};
__apps.prototype.push = function (r) {
  if (r != null && typeof r[Symbol.iterator] === 'function') { for (const e of r) this.append(e); }
  else this.append(r);
  return this.length;
};
__apps.prototype.filter = function (f) {
  const result = [];
  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e && f(e, i, this)) result.push(e); }
  return result;
};
__apps.prototype.map = function (f) {
  const result = [];
  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e) result.push(f(e, i)); }
  return result;
};
__apps.prototype.find = function (f) {
  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e && f(e, i, this)) return e; }
  return undefined;
};
__apps.prototype.findRecursive = function (f) {
  for (let i = 0; i < this.length; i++) {
    const e = this[i];
    if (!e) continue;
    if (f(e, i, this)) return e;
    for (const p of ['children']) {
      const c = e[p];
      if (c && typeof c.findRecursive === 'function') { const m = c.findRecursive(f); if (m !== undefined) return m; }
    }
  }
  return undefined;
};
__apps.prototype.ids = function () {
  const result = [];
  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e) result.push(e.id); }
  return result;
};
__apps.prototype.findIndex = function (f) {
  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e && f(e, i, this)) return i; }
  return -1;
};
__apps.prototype.every = function (f) {
  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e && !f(e, i, this)) return false; }
  return true;
};
__apps.prototype.some = function (f) {
  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e && f(e, i, this)) return true; }
  return false;
};
__apps.prototype.forEach = function (f) {
  for (let i = 0; i < this.length; i++) { const e = this[i]; if (e) f(e, i, this); }
};
__apps.prototype.forEachRecursive = function (f) {
  for (let i = 0; i < this.length; i++) {
    const e = this[i];
    if (!e) continue;
    f(e, i, this);
    for (const p of ['children']) {
      const c = e[p];
      if (c && typeof c.forEachRecursive === 'function') c.forEachRecursive(f);
    }
  }
};
__apps.prototype.includes = function (element, start = 0) {
  if (start < 0) start = this.length - 1 + start;
  for (let i = Math.max(start, 0); i < this.length; i++) if (this[i] == element) return true;
  return false;
};
__apps.prototype.indexOf = function (element, start = 0) {
  if (start < 0) start = this.length - 1 + start;
  for (let i = Math.max(start, 0); i < this.length; i++) if (this[i] == element) return i;
  return -1;
};
__apps.prototype.lastIndexOf = function (element, start) {
  if (start === undefined) start = this.length - 1;
  else if (start < 0) start = this.length - 1 + start;
  for (let i = Math.min(start, this.length - 1); i >= 0; i--) if (this[i] == element) return i;
  return -1;
};
__apps.prototype.reduce = function (f, ...initial) {
  let started = initial.length > 0, r = initial[0];
  for (let i = 0; i < this.length; i++) {
    const e = this[i];
    if (!e) continue;
    if (started) r = f(r, e, i, this); else { r = e; started = true; }
  }
  return r;
};
__apps.prototype.reduceRight = function (f, ...initial) {
  let started = initial.length > 0, r = initial[0];
  for (let i = this.length - 1; i >= 0; i--) {
    const e = this[i];
    if (!e) continue;
    if (started) r = f(r, e, i, this); else { r = e; started = true; }
  }
  return r;
};
__apps.prototype.shift = function () {
  if (this.length > 0) { const e = this[0]; this.detach(0); return e; }
  return undefined;
};
__apps.prototype.pop = function () {
  if (this.length > 0) { const i = this.length - 1; const e = this[i]; this.detach(i); return e; }
  return undefined;
};
__apps.prototype.first = function () {
  return this.length > 0 ? this[0] : undefined;
};
__apps.prototype.last = function () {
  return this.length > 0 ? this[this.length - 1] : undefined;
};
__apps.prototype.concat = function (...arrays) {
  const result = [];
  for (let i = 0; i < this.length; i++) result.push(this[i]);
  for (const a of arrays) {
    if (a instanceof __apps) { for (let i = 0; i < a.length; i++) result.push(a[i]); }
    else result.push(a);
  }
  return result;
};
__apps.prototype.slice = function (start = 0, end = undefined) {
  if (end === undefined) end = this.length - 1;
  if (start < 0) start = this.length - 1 + start;
  if (end < 0) end = this.length - 1 + end;
  const result = [];
  for (let i = Math.max(start, 0); i <= end && i < this.length; i++) { const e = this[i]; if (e) result.push(e); }
  return result;
};
__apps.prototype.splice = function (index, howmany, ...records) {
  if (index < 0) index = this.length - 1 + index;
  index = Math.max(index, 0);
  const count = Math.max(Math.min(howmany, this.length - index), 0);
  for (let i = index + count - 1; i >= index; i--) this.detach(i);
  for (const r of records) this.push(r);
  return this;
};
