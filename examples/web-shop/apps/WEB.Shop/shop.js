// The shop's page: the items come from the app Shop.Items over /app/, and the form adds one
// through it. The session cookie of the login goes with every call.
'use strict';

const message = document.getElementById('message');

// The answer's text for the page: the error text the server sends, or the item list.
async function call(method, body) {
  const answer = await fetch('/app/Shop/Items', {
    method,
    credentials: 'same-origin',
    headers: body ? { 'Content-Type': 'application/json' } : {},
    body: body ? JSON.stringify(body) : undefined,
  });
  const type = answer.headers.get('Content-Type') || '';
  const data = type.startsWith('application/json') ? await answer.json() : await answer.text();
  if (!answer.ok) throw new Error(typeof data === 'string' ? data : JSON.stringify(data));
  return data;
}

function show(items) {
  const rows = document.querySelector('#items tbody');
  rows.replaceChildren();
  for (const item of items) {
    const row = rows.insertRow();
    row.insertCell().textContent = item.title;
    row.insertCell().textContent = String(item.price);
  }
}

async function load() {
  try {
    show((await call('GET')).items);
    message.textContent = '';
  } catch (error) {
    message.textContent = error.message;
  }
}

document.getElementById('add').addEventListener('submit', async (event) => {
  event.preventDefault();
  const form = event.target;
  try {
    const result = await call('POST', { title: form.title.value, price: Number(form.price.value) });
    show(result.items);
    message.textContent = `Added ${form.title.value}`;
    form.reset();
  } catch (error) {
    message.textContent = error.message;
  }
});

load();
