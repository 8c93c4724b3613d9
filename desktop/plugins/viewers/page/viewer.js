// The viewer page: shows the document at the address it is given (PDFs through pdf.js, other
// files in a frame), keeps its own zoom, tool bar and search, and answers the viewer's calls
// window.init, load, zoom, zoomIn, zoomOut, toolbar, find, findNext, findPrevious and theme.
// document.body.dataset.state is "empty", "loading", "shown" or "failed"; .pages the page count.
(function () {
  "use strict";
  pdfjsLib.GlobalWorkerOptions.workerSrc = "build/pdf.worker.js";
  const pagesEl = document.getElementById("pages");
  const toolbarEl = document.getElementById("toolbar");
  const statusEl = document.getElementById("status");
  const state = { url: "", zoom: "fit-window", scale: 1, doc: null, generation: 0, loads: 0, text: [], find: null };

  function setState(name) { document.body.dataset.state = name; }

  window.theme = function (name) { document.documentElement.classList.toggle("dark", name === "Dark"); };
  window.theme(window.quorvaneTheme || "Light");

  function isPdf(url) { return /\.pdf$/i.test(decodeURIComponent(url)); }

  function scaleFor(viewport) {
    const width = pagesEl.clientWidth - 16, height = pagesEl.clientHeight - 16;
    const spread = state.zoom === "fit-spread";
    const fitWidth = (spread ? width / 2 - 12 : width) / viewport.width;
    const fitHeight = height / viewport.height;
    switch (state.zoom) {
      case "fit-width": return fitWidth;
      case "fit-height": return fitHeight;
      case "fit-window": case "fit-spread": return Math.min(fitWidth, fitHeight);
      default: return state.scale;
    }
  }

  async function render() {
    const generation = ++state.generation;
    pagesEl.replaceChildren();
    pagesEl.classList.toggle("spread", state.zoom === "fit-spread");
    const doc = state.doc;
    if (!doc) return;
    const first = await doc.getPage(1);
    const scale = scaleFor(first.getViewport({ scale: 1 }));
    if (state.zoom) state.scale = scale;
    for (let number = 1; number <= doc.numPages; ++number) {
      const page = number === 1 ? first : await doc.getPage(number);
      if (generation !== state.generation) return;
      const viewport = page.getViewport({ scale: state.scale });
      const canvas = document.createElement("canvas");
      canvas.width = Math.max(1, Math.floor(viewport.width));
      canvas.height = Math.max(1, Math.floor(viewport.height));
      canvas.dataset.page = number;
      pagesEl.appendChild(canvas);
      try {
        // Without animation frames: a view the engine deems hidden gets none, and a render that
        // waits for them would never end.
        await page.render({ canvasContext: canvas.getContext("2d"), viewport, intent: "print" }).promise;
      } catch (error) {
        // A later render took over.
        return;
      }
    }
    if (generation === state.generation) { markMatch(); setState("shown"); }
  }

  window.load = async function (url) {
    const load = ++state.loads;
    ++state.generation;
    state.url = url || "";
    state.find = null;
    state.text = [];
    statusEl.textContent = "";
    if (state.doc) { state.doc.destroy(); state.doc = null; }
    pagesEl.replaceChildren();
    document.body.dataset.pages = 0;
    if (!state.url) { setState("empty"); return; }
    setState("loading");
    if (!isPdf(state.url)) {
      const frame = document.createElement("iframe");
      frame.src = state.url;
      pagesEl.appendChild(frame);
      setState("shown");
      return;
    }
    try {
      const doc = await pdfjsLib.getDocument({ url: state.url, isEvalSupported: false }).promise;
      if (load !== state.loads) { doc.destroy(); return; }
      state.doc = doc;
      document.body.dataset.pages = doc.numPages;
      await render();
    } catch (error) {
      if (load === state.loads) { statusEl.textContent = String(error && error.message || error); setState("failed"); }
    }
  };

  window.init = function (url, zoom, toolbar) {
    state.zoom = zoom || "";
    window.toolbar(toolbar);
    return window.load(url);
  };

  window.zoom = function (mode) { state.zoom = mode; return render(); };
  window.zoomIn = function () { state.zoom = ""; state.scale *= 1.1; return render(); };
  window.zoomOut = function () { state.zoom = ""; state.scale /= 1.1; return render(); };
  window.toolbar = function (show) { toolbarEl.hidden = !show; if (state.doc && state.zoom) render(); };

  // Search: the pages whose text holds the text; the current one outlined and scrolled to.
  async function pageTexts() {
    if (!state.doc) return [];
    if (state.text.length === state.doc.numPages) return state.text;
    const texts = [];
    for (let number = 1; number <= state.doc.numPages; ++number) {
      const content = await (await state.doc.getPage(number)).getTextContent();
      texts.push(content.items.map(function (item) { return item.str; }).join(" "));
    }
    state.text = texts;
    return texts;
  }

  function escapeRegExp(text) { return text.replace(/[.*+?^${}()|[\]\\]/g, "\\$&"); }

  function markMatch() {
    for (const canvas of pagesEl.querySelectorAll("canvas")) canvas.classList.remove("match");
    const find = state.find;
    if (!find || !find.pages.length) { statusEl.textContent = find ? "Not found" : ""; return; }
    const canvas = pagesEl.querySelector('canvas[data-page="' + find.pages[find.index] + '"]');
    if (canvas) { canvas.classList.add("match"); canvas.scrollIntoView({ block: "nearest" }); }
    statusEl.textContent = (find.index + 1) + " / " + find.pages.length;
  }

  window.find = async function (text, matchCase, wholeWord) {
    const pattern = wholeWord ? "\\b" + escapeRegExp(text) + "\\b" : escapeRegExp(text);
    const expression = new RegExp(pattern, matchCase ? "" : "i");
    const texts = await pageTexts();
    const pages = [];
    texts.forEach(function (pageText, index) { if (expression.test(pageText)) pages.push(index + 1); });
    state.find = { text: text, pages: pages, index: 0 };
    document.body.dataset.found = pages.join(",");
    markMatch();
  };
  function step(delta) {
    const find = state.find;
    if (!find || !find.pages.length) return;
    find.index = (find.index + delta + find.pages.length) % find.pages.length;
    markMatch();
  }
  window.findNext = function () { step(1); };
  window.findPrevious = function () { step(-1); };

  document.getElementById("zoomIn").onclick = function () { window.zoomIn(); };
  document.getElementById("zoomOut").onclick = function () { window.zoomOut(); };
  document.getElementById("fitWidth").onclick = function () { window.zoom("fit-width"); };
  document.getElementById("fitHeight").onclick = function () { window.zoom("fit-height"); };
  document.getElementById("fitWindow").onclick = function () { window.zoom("fit-window"); };
  window.addEventListener("resize", function () { if (state.doc && state.zoom) render(); });
  setState("empty");
})();
