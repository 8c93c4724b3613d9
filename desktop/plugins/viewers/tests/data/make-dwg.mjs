// Writes the DWG fixtures of the CAD viewer's tests from their DXF drawings: each IN.dxf of the
// arguments becomes IN.dwg (release 2000, "AC1015") and IN-r14.dwg (release 14, "AC1014") beside
// it, of the same layers and entities (lines, circles, arcs, texts, and angular and ordinate
// dimensions, without the blocks of their pictures). Run it again only when a
// DXF fixture changes:
//   node make-dwg.mjs plate.dxf
// The npm registry serves DWG readers but no DWG writer, so this is one of our own, of the least a
// reader needs: the header variables, empty classes, the block, layer, style and line type tables,
// the model space with its entities, and the object map.
import { readFileSync, writeFileSync } from 'node:fs';

// Release 14 ("AC1014") writes some values in full that release 2000 shortens, and has fields of
// its own; set for the drawing being written.
let R14 = false;

class TBits {
  constructor() {
    this.bytes = [];
    this.size = 0;
  }
  B(value) {
    const index = this.size >> 3;
    while (index >= this.bytes.length) this.bytes.push(0);
    if (value) this.bytes[index] |= 0x80 >> (this.size & 7);
    this.size++;
  }
  Bits(value, count) {
    for (let k = count - 1; k >= 0; k--) this.B((value >> k) & 1);
  }
  BB(value) { this.Bits(value, 2); }
  RC(value) { this.Bits(value & 0xff, 8); }
  RS(value) { this.RC(value); this.RC(value >> 8); }
  RL(value) { this.RS(value & 0xffff); this.RS((value >>> 16) & 0xffff); }
  RD(value) {
    const bytes = Buffer.alloc(8);
    bytes.writeDoubleLE(value);
    for (const byte of bytes) this.RC(byte);
  }
  BS(value) {
    if (value === 0) this.BB(2);
    else if (value === 256) this.BB(3);
    else if (value > 0 && value < 256) { this.BB(1); this.RC(value); }
    else { this.BB(0); this.RS(value & 0xffff); }
  }
  BL(value) {
    if (value === 0) this.BB(2);
    else if (value > 0 && value < 256) { this.BB(1); this.RC(value); }
    else { this.BB(0); this.RL(value >>> 0); }
  }
  BD(value) {
    if (value === 0) this.BB(2);
    else if (value === 1) this.BB(1);
    else { this.BB(0); this.RD(value); }
  }
  // A double by its difference to a default: the same value, or the full one.
  DD(value, fallback) {
    if (value === fallback) this.BB(0);
    else { this.BB(3); this.RD(value); }
  }
  BT(value) {
    if (R14) this.BD(value);
    else if (value === 0) this.B(1);
    else { this.B(0); this.BD(value); }
  }
  BE(x, y, z) {
    if (R14) { this.BD(x); this.BD(y); this.BD(z); }
    else if (x === 0 && y === 0 && z === 1) this.B(1);
    else { this.B(0); this.BD(x); this.BD(y); this.BD(z); }
  }
  P3(point) { this.BD(point[0]); this.BD(point[1]); this.BD(point[2] ?? 0); }
  P2(point) { this.RD(point[0]); this.RD(point[1]); }
  TV(text) {
    if (!text) { this.BS(0); return; }
    const bytes = Buffer.from(`${text}\0`, 'latin1');
    this.BS(bytes.length);
    for (const byte of bytes) this.RC(byte);
  }
  // A handle: its code, the count of its value's bytes, the bytes from the highest.
  H(code, value = 0) {
    const bytes = [];
    for (let v = value; v > 0; v = Math.floor(v / 256)) bytes.unshift(v & 0xff);
    this.RC((code << 4) | bytes.length);
    for (const byte of bytes) this.RC(byte);
  }
  SetRL(at, value) {
    const saved = this.size;
    this.size = at;
    const bytes = Buffer.alloc(4);
    bytes.writeUInt32LE(value >>> 0);
    for (const byte of bytes) {
      for (let k = 7; k >= 0; k--) {
        const index = this.size >> 3;
        const mask = 0x80 >> (this.size & 7);
        this.bytes[index] = (byte >> k) & 1 ? this.bytes[index] | mask : this.bytes[index] & ~mask;
        this.size++;
      }
    }
    this.size = saved;
  }
  Bytes() { return Buffer.from(this.bytes); }
}

const CrcTable = Array.from({ length: 256 }, (_, i) => {
  let c = i;
  for (let k = 0; k < 8; k++) c = c & 1 ? (c >>> 1) ^ 0xa001 : c >>> 1;
  return c;
});
function Crc(bytes, seed = 0xc0c1) {
  let crc = seed;
  for (const byte of bytes) crc = (crc >>> 8) ^ CrcTable[(byte ^ crc) & 0xff];
  return crc & 0xffff;
}
const Le16 = (value) => [value & 0xff, (value >> 8) & 0xff];
const Be16 = (value) => [(value >> 8) & 0xff, value & 0xff];
function Le32(value) {
  const bytes = Buffer.alloc(4);
  bytes.writeUInt32LE(value >>> 0);
  return [...bytes];
}
// Modular chars: 7 bits a byte from the lowest, the last byte's 0x40 the sign when signed.
function ModularChar(value, signed) {
  const bytes = [];
  let rest = Math.abs(value);
  for (;;) {
    const low = rest & 0x7f;
    rest = Math.floor(rest / 128);
    const sign = signed && value < 0 ? 0x40 : 0;
    if (rest === 0 && (!signed || (low & 0x40) === 0)) { bytes.push(low | sign); break; }
    bytes.push(low | 0x80);
    if (rest === 0) { bytes.push(sign); break; }
  }
  return bytes;
}

const Sentinels = {
  FileHeader: [0x95, 0xa0, 0x4e, 0x28, 0x99, 0x82, 0x1a, 0xe5, 0x5e, 0x41, 0xe0, 0x5f, 0x9d, 0x3a, 0x4d, 0x00],
  Variables: [0xcf, 0x7b, 0x1f, 0x23, 0xfd, 0xde, 0x38, 0xa9, 0x5f, 0x7c, 0x68, 0xb8, 0x4e, 0x6d, 0x33, 0x5f],
  Classes: [0x8d, 0xa1, 0xc4, 0xb8, 0xc4, 0xa9, 0xf8, 0xc5, 0xc0, 0xdc, 0xf4, 0x5f, 0xe7, 0xcf, 0xb6, 0x8a],
};
const EndOf = (sentinel) => sentinel.map((byte) => ~byte & 0xff);

// ---------------------------------------------------------------------------------------------
// The DXF drawing: layers with their colours and the entities of the ENTITIES section.

function ReadDxf(path) {
  const lines = readFileSync(path, 'latin1').split(/\r?\n/);
  const pairs = [];
  for (let i = 0; i + 1 < lines.length; i += 2) pairs.push([Number(lines[i].trim()), lines[i + 1].trim()]);
  const layers = new Map([['0', 7]]);
  const entities = [];
  let section = '';
  for (let i = 0; i < pairs.length; i++) {
    const [code, value] = pairs[i];
    if (code !== 0) continue;
    if (value === 'SECTION') { section = pairs[i + 1]?.[1] ?? ''; continue; }
    const fields = new Map();
    for (let j = i + 1; j < pairs.length && pairs[j][0] !== 0; j++)
      if (!fields.has(pairs[j][0])) fields.set(pairs[j][0], pairs[j][1]);
    const number = (c, fallback = 0) => (fields.has(c) ? Number(fields.get(c)) : fallback);
    if (section === 'TABLES' && value === 'LAYER' && fields.has(2)) layers.set(fields.get(2), number(62, 7));
    if (section !== 'ENTITIES' || !['LINE', 'CIRCLE', 'ARC', 'TEXT', 'DIMENSION'].includes(value)) continue;
    const point = (c) => [number(c), number(c + 10), number(c + 20)];
    entities.push({
      points: { 10: point(10), 11: point(11), 13: point(13), 14: point(14), 15: point(15), 16: point(16) },
      flags: number(70),
      kind: value,
      layer: fields.get(8) ?? '0',
      colour: number(62, 256),
      at: [number(10), number(20), number(30)],
      to: [number(11), number(21), number(31)],
      radius: number(40),
      from: number(50),
      till: number(51),
      text: fields.get(1) ?? '',
      horizontal: number(72),
      vertical: number(73),
    });
  }
  return { layers, entities };
}

// ---------------------------------------------------------------------------------------------
// The DWG drawing

const Types = { TEXT: 1, BLOCK: 4, ENDBLK: 5, ARC: 17, CIRCLE: 18, LINE: 19, DIMENSION_ORDINATE: 20,
  DIMENSION_ANG3PT: 23, DIMENSION_ANG2LN: 24, BLOCK_CONTROL: 48, BLOCK_HEADER: 49,
  LAYER_CONTROL: 50, LAYER: 51, STYLE_CONTROL: 52, STYLE: 53, LTYPE_CONTROL: 56, LTYPE: 57, VIEW_CONTROL: 60,
  UCS_CONTROL: 62, VPORT_CONTROL: 64, APPID_CONTROL: 66, DIMSTYLE_CONTROL: 68, VX_CONTROL: 70 };

// An object: its type, handle, owner, the data after the common part and the handles after the
// owner's (each [code, handle]).
// Every object begins with its type, the size of its data in bits (written when it is known, at
// the place this returns), its handle and its extended data.
function Begin(AType, AHandle, AEntity) {
  const bits = new TBits();
  bits.BS(AType);
  let sizeAt = bits.size;
  if (!R14) bits.RL(0);
  bits.H(0, AHandle);
  bits.BS(0); // no extended data
  if (R14) {
    if (AEntity) bits.B(0); // no preview
    sizeAt = bits.size;
    bits.RL(0);
  } else if (AEntity) {
    bits.B(0);
  }
  return [bits, sizeAt];
}

function ObjectBytes(AType, AHandle, AOwner, AData, AHandles) {
  const [bits, sizeAt] = Begin(AType, AHandle, false);
  bits.BL(0); // no reactors
  AData(bits);
  bits.SetRL(sizeAt, bits.size);
  bits.H(4, AOwner);
  bits.H(3, 0); // no extension dictionary
  for (const [code, handle] of AHandles) bits.H(code, handle);
  return bits.Bytes();
}

// An entity of the model space (or of its block, with an owner), on its layer, in its colour.
function EntityBytes(AType, AHandle, ALayer, AColour, AData, AHandles = [], AOwner = 0) {
  const [bits, sizeAt] = Begin(AType, AHandle, true);
  bits.BB(AOwner ? 0 : 2); // owned by the block named below, or in the model space
  bits.BL(0); // no reactors
  if (R14) bits.B(1); // line type by layer
  bits.B(1); // no links to the entities before and after
  bits.BS(AColour);
  bits.BD(1); // line type scale
  if (!R14) {
    bits.BB(0); // line type by layer
    bits.BB(0); // plot style by layer
  }
  bits.BS(0); // visible
  if (!R14) bits.RC(29); // line weight by layer
  AData(bits);
  bits.SetRL(sizeAt, bits.size);
  if (AOwner) bits.H(4, AOwner);
  bits.H(3, 0);
  bits.H(5, ALayer);
  for (const [code, handle] of AHandles) bits.H(code, handle);
  return bits.Bytes();
}

const Radians = (degrees) => (degrees * Math.PI) / 180;

function WriteDwg(drawing) {
  const handle = { block: 1, layer: 2, style: 3, ltype: 4, view: 5, ucs: 6, vport: 7, appid: 8, dimstyle: 9,
    vx: 10, model: 0x11, modelBlock: 0x12, modelEnd: 0x13, standard: 0x14, continuous: 0x15, byLayer: 0x16,
    byBlock: 0x17 };
  const layerHandles = new Map();
  let next = 0x20;
  for (const name of drawing.layers.keys()) layerHandles.set(name, next++);
  next = 0x40;
  const entityHandles = drawing.entities.map(() => next++);
  const seed = next;
  const objects = new Map();
  const control = (type, self, entries, extra = []) =>
    objects.set(self, ObjectBytes(type, self, 0, (bits) => bits.BL(entries.length),
                                  [...entries.map((h) => [2, h]), ...extra]));
  control(Types.BLOCK_CONTROL, handle.block, [], [[3, handle.model], [3, 0]]);
  control(Types.LAYER_CONTROL, handle.layer, [...layerHandles.values()]);
  control(Types.STYLE_CONTROL, handle.style, [handle.standard]);
  control(Types.LTYPE_CONTROL, handle.ltype, [handle.continuous], [[3, handle.byBlock], [3, handle.byLayer]]);
  for (const [type, self] of [[Types.VIEW_CONTROL, handle.view], [Types.UCS_CONTROL, handle.ucs],
                              [Types.VPORT_CONTROL, handle.vport], [Types.APPID_CONTROL, handle.appid],
                              [Types.VX_CONTROL, handle.vx]])
    control(type, self, []);
  const tableFlags = (bits, name) => {
    bits.TV(name);
    bits.B(0); // not referenced by an external drawing
    bits.BS(0);
    bits.B(0); // not from an external drawing
  };
  objects.set(handle.model, ObjectBytes(Types.BLOCK_HEADER, handle.model, handle.block, (bits) => {
    tableFlags(bits, '*Model_Space');
    // Not anonymous, no attributes, no external reference (and, since release 2000, loaded).
    for (let i = 0; i < (R14 ? 4 : 5); i++) bits.B(0);
    bits.P3([0, 0, 0]);
    bits.TV('');
    if (!R14) {
      bits.RC(0); // no inserts
      bits.TV('');
      bits.BL(0); // no preview
    }
  }, [[5, 0], [3, handle.modelBlock], [4, entityHandles[0] ?? 0], [4, entityHandles.at(-1) ?? 0],
      [3, handle.modelEnd], ...(R14 ? [] : [[5, 0]])]));
  objects.set(handle.modelBlock, EntityBytes(Types.BLOCK, handle.modelBlock, layerHandles.get('0'), 256,
                                             (bits) => bits.TV('*Model_Space'), [], handle.model));
  objects.set(handle.modelEnd, EntityBytes(Types.ENDBLK, handle.modelEnd, layerHandles.get('0'), 256, () => {}, [],
                                           handle.model));
  for (const [name, colour] of drawing.layers)
    objects.set(layerHandles.get(name), ObjectBytes(Types.LAYER, layerHandles.get(name), handle.layer, (bits) => {
      tableFlags(bits, name);
      // Thawed and unlocked; off by a flag since release 2000, by a negative colour before.
      if (R14) {
        for (const flag of [0, 1, 0, 0]) bits.B(flag);
        bits.BS(colour);
      } else {
        bits.BS(colour < 0 ? 2 : 0);
        bits.BS(Math.abs(colour));
      }
    }, R14 ? [[5, 0], [5, handle.continuous]] : [[5, 0], [5, 0], [5, handle.continuous]]));
  objects.set(handle.standard, ObjectBytes(Types.STYLE, handle.standard, handle.style, (bits) => {
    tableFlags(bits, 'Standard');
    bits.B(0);
    bits.B(0);
    bits.BD(0); // no fixed height
    bits.BD(1); // width factor
    bits.BD(0); // oblique
    bits.RC(0);
    bits.BD(2.5); // last height
    bits.TV('txt');
    bits.TV('');
  }, [[5, 0]]));
  for (const [self, name] of [[handle.continuous, 'Continuous'], [handle.byLayer, 'ByLayer'],
                              [handle.byBlock, 'ByBlock']])
    objects.set(self, ObjectBytes(Types.LTYPE, self, handle.ltype, (bits) => {
      tableFlags(bits, name);
      bits.TV(name === 'Continuous' ? 'Solid line' : '');
      bits.BD(0); // pattern length
      bits.RC(65); // alignment "A"
      bits.RC(0); // no dashes
      for (let i = 0; i < 256; i++) bits.RC(0); // no text in the pattern
    }, [[5, 0]]));

  drawing.entities.forEach((entity, index) => {
    const layer = layerHandles.get(entity.layer) ?? layerHandles.get('0');
    const self = entityHandles[index];
    const plane = (bits) => { bits.BT(0); bits.BE(0, 0, 1); };
    let bytes;
    if (entity.kind === 'LINE') {
      bytes = EntityBytes(Types.LINE, self, layer, entity.colour, (bits) => {
        if (R14) {
          bits.P3(entity.at);
          bits.P3(entity.to);
          plane(bits);
          return;
        }
        const flat = entity.at[2] === 0 && entity.to[2] === 0;
        bits.B(flat ? 1 : 0);
        bits.RD(entity.at[0]);
        bits.DD(entity.to[0], entity.at[0]);
        bits.RD(entity.at[1]);
        bits.DD(entity.to[1], entity.at[1]);
        if (!flat) { bits.RD(entity.at[2]); bits.DD(entity.to[2], entity.at[2]); }
        plane(bits);
      });
    } else if (entity.kind === 'CIRCLE' || entity.kind === 'ARC') {
      const arc = entity.kind === 'ARC';
      bytes = EntityBytes(arc ? Types.ARC : Types.CIRCLE, self, layer, entity.colour, (bits) => {
        bits.P3(entity.at);
        bits.BD(entity.radius);
        plane(bits);
        if (arc) { bits.BD(Radians(entity.from)); bits.BD(Radians(entity.till)); }
      });
    } else if (entity.kind === 'DIMENSION') {
      const kind = entity.flags & 7;
      const type = { 2: Types.DIMENSION_ANG2LN, 5: Types.DIMENSION_ANG3PT, 6: Types.DIMENSION_ORDINATE }[kind];
      if (!type) throw new Error(`a dimension of type ${kind} is not written`);
      const p = entity.points;
      bytes = EntityBytes(type, self, layer, entity.colour, (bits) => {
        bits.P3([0, 0, 1]); // extrusion
        bits.P2(p[11]); // the text's middle
        bits.BD(0); // elevation
        bits.RC(0);
        bits.TV(entity.text);
        bits.BD(0); // text rotation
        bits.BD(0); // horizontal direction
        bits.P3([1, 1, 1]); // the picture's scale
        bits.BD(0); // and rotation
        if (!R14) {
          bits.BS(5); // attachment: middle centre
          bits.BS(1); // line spacing style
          bits.BD(1); // and factor
          bits.BD(0); // the measurement as last drawn
        }
        bits.P2([0, 0]); // where the picture is inserted
        if (type === Types.DIMENSION_ORDINATE) {
          bits.P3(p[10]); bits.P3(p[13]); bits.P3(p[14]);
          bits.RC(entity.flags & 64 ? 1 : 0);
        } else if (type === Types.DIMENSION_ANG3PT) {
          bits.P3(p[10]); bits.P3(p[13]); bits.P3(p[14]); bits.P3(p[15]);
        } else {
          bits.P2(p[16]); bits.P3(p[13]); bits.P3(p[14]); bits.P3(p[15]); bits.P3(p[10]);
        }
      }, [[5, 0], [5, 0]]); // no dimension style of its own, no block of its picture
    } else {
      bytes = EntityBytes(Types.TEXT, self, layer, entity.colour, (bits) => {
        if (R14) {
          bits.BD(0); // elevation
          bits.P2(entity.at);
          bits.P2(entity.horizontal || entity.vertical ? entity.to : [0, 0]);
          bits.BE(0, 0, 1);
          bits.BT(0);
          bits.BD(0); // oblique
          bits.BD(Radians(entity.from));
          bits.BD(entity.radius);
          bits.BD(1); // width factor
          bits.TV(entity.text);
          bits.BS(0);
          bits.BS(entity.horizontal);
          bits.BS(entity.vertical);
          return;
        }
        const aligned = entity.horizontal !== 0 || entity.vertical !== 0;
        const turned = entity.from !== 0;
        // Which of elevation, alignment point, oblique, rotation, width factor, generation and
        // the two justifications are left at their defaults.
        bits.RC(0x01 | (aligned ? 0 : 0x02) | 0x04 | (turned ? 0 : 0x08) | 0x10 | 0x20 |
                (entity.horizontal ? 0 : 0x40) | (entity.vertical ? 0 : 0x80));
        bits.P2(entity.at);
        if (aligned) { bits.DD(entity.to[0], entity.at[0]); bits.DD(entity.to[1], entity.at[1]); }
        bits.BE(0, 0, 1);
        bits.BT(0);
        if (turned) bits.RD(Radians(entity.from));
        bits.RD(entity.radius);
        bits.TV(entity.text);
        if (entity.horizontal) bits.BS(entity.horizontal);
        if (entity.vertical) bits.BS(entity.vertical);
      }, [[5, handle.standard]]);
    }
    objects.set(self, bytes);
  });

  // The header variables: defaults throughout, the tables' and the model space's handles.
  const v = new TBits();
  v.BD(412148564080.0); v.BD(1); v.BD(1); v.BD(1);
  v.TV('m'); v.TV(''); v.TV(''); v.TV('');
  v.BL(24); v.BL(0);
  if (R14) v.BS(0);
  v.H(5, 0); // current viewport entity header
  v.B(0); v.B(1); // DIMASO, DIMSHO
  if (R14) v.B(0); // DIMSAV
  for (const flag of [0, 0, 1, 1, 0, 0, 0]) v.B(flag); // PLINEGEN to LIMCHECK
  if (R14) v.B(0); // BLIPMODE
  for (const flag of [0, 0, 0, 0]) v.B(flag); // USRTIMER to SPLFRAME
  if (R14) { v.B(1); v.B(1); } // ATTREQ, ATTDIA
  v.B(0); v.B(1); // MIRRTEXT, WORLDVIEW
  if (R14) v.B(0); // WIREFRAME
  v.B(1); v.B(0); v.B(1); // TILEMODE, PLIMCHECK, VISRETAIN
  if (R14) v.B(1); // DELOBJ
  v.B(0); v.B(0); // DISPSILH, PELLIPSE
  v.BS(1); // PROXYGRAPHICS
  if (R14) v.BS(2); // DRAGMODE
  v.BS(3020); // TREEDEPTH
  for (const value of [2, 4, 0, 0]) v.BS(value); // LUNITS, LUPREC, AUNITS, AUPREC
  if (R14) v.BL(0); // OSMODE
  v.BS(1); // ATTMODE
  if (R14) v.BS(0); // COORDS
  v.BS(0); // PDMODE
  if (R14) v.BS(0); // PICKSTYLE
  for (let i = 0; i < 5; i++) v.BS(0); // USERI1-5
  for (const value of [8, 6, 6, 6, 6, 6, 6, 3, 70, 0, 64, 4, 0, 50]) v.BS(value); // SPLINESEGS to TEXTQLTY
  for (const value of [1, 2.5, 0.05, 0.1, 0, 0, 0, 0, 0]) v.BD(value); // LTSCALE to PLINEWID
  for (let i = 0; i < 5; i++) v.BD(0); // USERR1-5
  for (const value of [0, 0, 0, 0, 0.5, 1, 1]) v.BD(value); // CHAMFERA-D, FACETRES, CMLSCALE, CELTSCALE
  v.TV('acad');
  for (let i = 0; i < 8; i++) v.BL(0); // TDUCREATE, TDUUPDATE, TDINDWG, TDUSRTIMER
  v.BS(256); // CECOLOR
  v.H(0, seed); // HANDSEED
  v.H(5, layerHandles.get('0')); v.H(5, handle.standard); v.H(5, handle.byLayer); // CLAYER, TEXTSTYLE, CELTYPE
  v.H(5, 0); v.H(5, 0); // DIMSTYLE, CMLSTYLE
  if (!R14) v.BD(0); // PSVPSCALE
  const origin = [0, 0, 0];
  // The paper space's, then the model space's: insertion base, extents, limits, elevation and
  // user coordinate system.
  for (let space = 0; space < 2; space++) {
    v.P3(origin); v.P3(origin); v.P3(origin);
    v.P2([0, 0]); v.P2([12, 9]);
    v.BD(0);
    v.P3(origin); v.P3([1, 0, 0]); v.P3([0, 1, 0]);
    v.H(5, 0);
    if (!R14) {
      v.H(5, 0); v.BS(0); v.H(5, 0);
      for (let i = 0; i < 6; i++) v.P3(origin);
    }
  }
  if (R14) {
    for (const flag of [0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0]) v.B(flag); // DIMTOL to DIMSOXD
    v.RC(2); v.RC(0); // DIMALTD, DIMZIN
    v.B(0); v.B(0); // DIMSD1, DIMSD2
    v.RC(1); v.RC(0); v.RC(3); // DIMTOLJ, DIMJUST, DIMFIT
    v.B(0); // DIMUPT
    v.RC(0); v.RC(0); v.RC(0); v.RC(0); // DIMTZIN, DIMALTZ, DIMALTTZ, DIMTAD
    for (const value of [2, 0, 4, 4, 2, 2]) v.BS(value); // DIMUNIT to DIMALTTD
    v.H(5, 0); // DIMTXSTY
  } else {
    v.TV(''); v.TV(''); // DIMPOST, DIMAPOST
  }
  for (const value of [1, 0.18, 0.0625, 0.38, 0.18, 0, 0, 0, 0]) v.BD(value); // DIMSCALE to DIMTM
  if (!R14) {
    for (const flag of [0, 0, 1, 1, 0, 0]) v.B(flag); // DIMTOL to DIMSE2
    v.BS(0); v.BS(0); v.BS(0); // DIMTAD, DIMZIN, DIMAZIN
  }
  for (const value of [0.18, 0.09, 0, 25.4, 1, 0, 1, 0.09]) v.BD(value); // DIMTXT to DIMGAP
  if (R14) for (let i = 0; i < 5; i++) v.TV(''); // DIMPOST, DIMAPOST and the arrows' blocks
  else { v.BD(0); v.B(0); v.BS(2); v.B(0); v.B(0); v.B(0); v.B(0); } // DIMALTRND to DIMSOXD
  v.BS(0); v.BS(0); v.BS(0); // DIMCLRD, DIMCLRE, DIMCLRT
  if (!R14) {
    for (const value of [0, 4, 4, 2, 2, 0, 0, 2, 46, 0, 0]) v.BS(value); // DIMADEC to DIMJUST
    v.B(0); v.B(0); // DIMSD1, DIMSD2
    for (const value of [1, 0, 0, 0]) v.BS(value); // DIMTOLJ to DIMALTTZ
    v.B(0); v.BS(3); // DIMUPT, DIMATFIT
    for (let i = 0; i < 5; i++) v.H(5, 0); // DIMTXSTY to DIMBLK2
    v.BS(0xfffe); v.BS(0xfffe); // DIMLWD, DIMLWE: by block
  }
  for (const self of [handle.block, handle.layer, handle.style, handle.ltype, handle.view, handle.ucs, handle.vport])
    v.H(3, self);
  v.H(5, handle.appid); v.H(3, handle.dimstyle); v.H(3, handle.vx);
  v.H(5, 0); v.H(5, 0); v.H(5, 0); // the group, multiline style and named objects' dictionaries
  if (!R14) {
    v.BS(1); v.BS(70); // TSTACKALIGN, TSTACKSIZE
    v.TV(''); v.TV(''); // HYPERLINKBASE, STYLESHEET
    v.H(5, 0); v.H(5, 0); v.H(5, 0); // the layouts', plot settings' and plot styles' dictionaries
    v.BL(0x1d | 0x200); // FLAGS: line weight by layer, shown
    v.BS(4); // INSUNITS
    v.BS(0); // CEPSNTYPE
    v.TV(''); v.TV(''); // FINGERPRINTGUID, VERSIONGUID
  }
  v.H(5, 0); v.H(5, handle.model); // the paper and model spaces' block records
  v.H(5, handle.byLayer); v.H(5, handle.byBlock); v.H(5, handle.continuous);
  for (let i = 0; i < 4; i++) v.BS(0);
  const variables = v.Bytes();

  // The file: its header with three section records, the variables, the classes, the objects and
  // their map.
  const headerSize = 0x19 + 3 * 9 + 2 + 16;
  const variablesAt = headerSize;
  const variablesSection = [...Sentinels.Variables, ...Le32(variables.length), ...variables];
  variablesSection.push(...Le16(Crc(variablesSection.slice(16))), ...EndOf(Sentinels.Variables));
  const classesAt = variablesAt + variablesSection.length;
  const classesSection = [...Sentinels.Classes, ...Le32(0)];
  classesSection.push(...Le16(Crc(classesSection.slice(16))), ...EndOf(Sentinels.Classes), 0, 0, 0, 0);
  const classesSize = classesSection.length - 4;
  let at = classesAt + classesSection.length;
  const body = [];
  const map = [];
  for (const self of [...objects.keys()].sort((a, b) => a - b)) {
    const data = objects.get(self);
    const sized = [...Le16(data.length), ...data];
    if (data.length >= 0x8000) throw new Error('object too large');
    sized.push(...Le16(Crc(sized)));
    map.push([self, at]);
    body.push(...sized);
    at += sized.length;
  }
  const handlesAt = at;
  const page = [0, 0];
  let lastHandle = 0;
  let lastAt = 0;
  for (const [self, address] of map) {
    page.push(...ModularChar(self - lastHandle, false), ...ModularChar(address - lastAt, true));
    lastHandle = self;
    lastAt = address;
  }
  if (page.length > 2032) throw new Error('object map too large for one page');
  page.splice(0, 2, ...Be16(page.length));
  page.push(...Be16(Crc(page)));
  const last = [...Be16(2)];
  last.push(...Be16(Crc(last)));
  const handlesSection = [...page, ...last];

  const header = [...Buffer.from(R14 ? 'AC1014' : 'AC1015', 'latin1'), 0, 0, 0, 0, 0, 0, 1];
  header.push(...Le32(0), 0x1f, 0x00, ...Le16(30), ...Le32(3));
  for (const [number, address, size] of [[0, variablesAt, variablesSection.length], [1, classesAt, classesSize],
                                         [2, handlesAt, handlesSection.length]])
    header.push(number, ...Le32(address), ...Le32(size));
  header.push(...Le16(Crc(header)), ...Sentinels.FileHeader);
  if (header.length !== headerSize) throw new Error('file header of the wrong size');
  return Buffer.from([...header, ...variablesSection, ...classesSection, ...body, ...handlesSection]);
}

for (const path of process.argv.slice(2)) {
  const drawing = ReadDxf(path);
  for (const release of ['', '-r14']) {
    R14 = release !== '';
    const target = path.replace(/\.dxf$/i, `${release}.dwg`);
    writeFileSync(target, WriteDwg(drawing));
    process.stderr.write(`${target}: ${drawing.entities.length} entities on ${drawing.layers.size} layers\n`);
  }
}
