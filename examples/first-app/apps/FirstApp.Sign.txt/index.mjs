// The example's signer of text files. The signature follows the text in a block of its own: who
// signed, with which certificate of SYS$CERT and when, the certificate itself and the SHA-256
// signature of the text made with the certificate's private key. Signing again replaces the block;
// verify() checks the signature against the text with the certificate's public key, so a text
// changed after signing reads as not valid.
import { createSign, createVerify, X509Certificate } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';

export const SBegin = '-----BEGIN TEXT SIGNATURE-----';
export const SEnd = '-----END TEXT SIGNATURE-----';

// The text and its signature block's lines (none when unsigned).
export function split(text) {
  const at = text.lastIndexOf(`\n${SBegin}\n`);
  if (at < 0 || !text.trimEnd().endsWith(SEnd)) return { body: text, block: null };
  const block = text.slice(at + SBegin.length + 2, text.lastIndexOf(SEnd)).split('\n').filter((l) => l !== '');
  return { body: text.slice(0, at + 1), block };
}

function header(lines, name) {
  const prefix = `${name}: `;
  return lines.find((l) => l.startsWith(prefix))?.slice(prefix.length) ?? '';
}

function fieldOf(certificate, name) {
  try {
    return String(certificate.getField(name).value ?? '');
  } catch {
    return '';
  }
}

export const txt = {
  async sign(fin, fout, certificate) {
    if (!certificate) throw new Error('Signing a text needs a certificate.');
    const name = fieldOf(certificate, 'NAME');
    const key = fieldOf(certificate, 'PKEY');
    const pem = fieldOf(certificate, 'CERT');
    if (key === '' || pem === '') throw new Error(`The certificate ${name} has no private key or no certificate.`);
    const { body } = split(readFileSync(fin, 'utf8'));
    const signature = createSign('sha256').update(body).sign(key, 'base64');
    const lines = [
      SBegin,
      `Signed-By: ${env.user?.name ?? ''}`,
      `Certificate: ${name}`,
      `Signed-At: ${new Date().toISOString()}`,
      `Public: ${Buffer.from(pem).toString('base64')}`,
      `Signature: ${signature}`,
      SEnd,
    ];
    writeFileSync(fout, `${body.endsWith('\n') ? body : body + '\n'}${lines.join('\n')}\n`);
  },

  // The signature of the file: { signedBy, certificate, signedAt, valid }, or null when unsigned.
  async verify(path) {
    const { body, block } = split(readFileSync(path, 'utf8'));
    if (!block) return null;
    const pem = Buffer.from(header(block, 'Public'), 'base64').toString('utf8');
    let valid = false;
    try {
      const publicKey = new X509Certificate(pem).publicKey;
      valid = createVerify('sha256').update(body).verify(publicKey, header(block, 'Signature'), 'base64');
    } catch {
      valid = false;
    }
    return {
      signedBy: header(block, 'Signed-By'),
      certificate: header(block, 'Certificate'),
      signedAt: new Date(header(block, 'Signed-At')),
      valid,
    };
  },
};
