"use strict";

// The page of one CLS file: the views of its path where the picture puts
// them, zoomed with the wheel and the buttons, moved by dragging; the
// isometric view turns when dragged.  The data comes from the elements the
// program wrote: the description (#ranvek-data), the path's vertices
// (script.ranvek-path, base64, 16 bytes each) and the statements' texts
// (script.ranvek-texts, pairs of line and text).
(function () {
  const VERTEX_BYTES = 16;
  const RUN_START = 0x8000;
  const MERGED = 0x4000;
  const TOOL_BITS = 0x3fff;
  const ISO = 3;
  const HIT_PIXELS = 6;
  const LINE_WIDTH = 1;
  const MARGIN = 30;
  const ZOOM_STEP = 1.5;
  const FINDING_ZOOM = 8;
  const MOST_ZOOM = 10000;
  const TURN_PER_PIXEL = 0.01;
  const LINE_PIXELS = 33;
  // Up to this many vertices the path is drawn anew at every step of a drag.
  const LIVE_REDRAW_VERTICES = 20000;

  const data = JSON.parse(document.getElementById("ranvek-data").textContent);
  const stage = document.getElementById("stage");
  const drawing = document.getElementById("drawing");
  const overlay = document.getElementById("overlay");
  const tip = document.getElementById("tip");
  const info = document.getElementById("info");

  // The vertices: three coordinates quantised over the box, the tool with
  // the flags of a run's start and of points merged before the vertex, the
  // CLS line and the feed.
  function readPath() {
    const pieces = Array.from(document.querySelectorAll("script.ranvek-path"), (element) =>
      atob(element.textContent.trim()),
    );
    const bytes = new Uint8Array(pieces.reduce((sum, piece) => sum + piece.length, 0));
    let at = 0;
    for (const piece of pieces) {
      for (let i = 0; i < piece.length; i += 1) {
        bytes[at] = piece.charCodeAt(i);
        at += 1;
      }
    }
    return bytes.buffer;
  }

  function readTexts() {
    const lines = [];
    const texts = [];
    for (const element of document.querySelectorAll("script.ranvek-texts")) {
      const pairs = JSON.parse(element.textContent);
      for (let i = 0; i + 1 < pairs.length; i += 2) {
        lines.push(pairs[i]);
        texts.push(pairs[i + 1]);
      }
    }
    return { lines, texts };
  }

  const buffer = readPath();
  const count = buffer.byteLength / VERTEX_BYTES;
  const words = new Uint16Array(buffer);
  const longs = new Uint32Array(buffer);
  const floats = new Float32Array(buffer);
  const points = new Float64Array(count * 3);
  const toolOf = new Uint16Array(count);
  const runStarts = new Uint8Array(count);
  const mergedBefore = new Uint8Array(count);
  for (let i = 0; i < count; i += 1) {
    for (let axis = 0; axis < 3; axis += 1) {
      points[i * 3 + axis] = data.box.low[axis] + words[i * 8 + axis] * data.step[axis];
    }
    toolOf[i] = words[i * 8 + 3] & TOOL_BITS;
    runStarts[i] = words[i * 8 + 3] & RUN_START ? 1 : 0;
    mergedBefore[i] = words[i * 8 + 3] & MERGED ? 1 : 0;
  }
  const lineOf = (i) => longs[i * 4 + 2];
  const feedOf = (i) => floats[i * 4 + 3];
  const statements = readTexts();

  // Spans of vertices of one tool, each stroked in its colour.
  const spans = [];
  for (let i = 0; i < count; i += 1) {
    if (i === 0 || toolOf[i] !== toolOf[i - 1]) spans.push({ start: i, end: i + 1, tool: toolOf[i] });
    else spans[spans.length - 1].end = i + 1;
  }

  // As the picture: the first colour before any tool, then the others in turn.
  const colourOf = (tool) => data.colours[tool === 0 ? 0 : 1 + ((tool - 1) % (data.colours.length - 1))];
  const hidden = new Set();
  // Tools beyond those listed share one switch.
  const shownTool = (tool) => !hidden.has(Math.min(tool, data.tools.length + 1));

  // The views: each a frame on the page and a matrix from millimetres to the page.
  const views = data.views.map((view) => ({
    name: view.name,
    frame: view.frame,
    base: view.matrix.slice(),
    matrix: view.matrix.slice(),
    projected: new Float32Array(count * 2),
  }));

  function project(matrix, x, y, z) {
    return [
      matrix[0] * x + matrix[1] * y + matrix[2] * z + matrix[3],
      matrix[4] * x + matrix[5] * y + matrix[6] * z + matrix[7],
    ];
  }

  function projectView(view) {
    const m = view.matrix;
    const out = view.projected;
    for (let i = 0; i < count; i += 1) {
      const x = points[i * 3];
      const y = points[i * 3 + 1];
      const z = points[i * 3 + 2];
      out[i * 2] = m[0] * x + m[1] * y + m[2] * z + m[3];
      out[i * 2 + 1] = m[4] * x + m[5] * y + m[6] * z + m[7];
    }
  }

  // The isometric view turned about the box's centre: first about Z by the
  // azimuth, then about the view's horizontal by the elevation; the centre
  // stays where it was on the page.
  const orbit = { azimuth: 0, elevation: 0 };

  function rotation(axis, angle) {
    const [x, y, z] = axis;
    const c = Math.cos(angle);
    const s = Math.sin(angle);
    const t = 1 - c;
    return [
      [t * x * x + c, t * x * y - s * z, t * x * z + s * y],
      [t * x * y + s * z, t * y * y + c, t * y * z - s * x],
      [t * x * z - s * y, t * y * z + s * x, t * z * z + c],
    ];
  }

  function multiply(a, b) {
    return a.map((row) => [0, 1, 2].map((j) => row[0] * b[0][j] + row[1] * b[1][j] + row[2] * b[2][j]));
  }

  function turnIso() {
    const view = views[ISO];
    const m = view.base;
    const across = Math.hypot(m[0], m[1], m[2]) || 1;
    const horizontal = [m[0] / across, m[1] / across, m[2] / across];
    const turn = multiply(rotation(horizontal, orbit.elevation), rotation([0, 0, 1], orbit.azimuth));
    const centre = [0, 1, 2].map((axis) => (data.box.low[axis] + data.box.high[axis]) / 2);
    const turned = [];
    for (let row = 0; row < 2; row += 1) {
      const r = [0, 1, 2].map(
        (j) => m[row * 4] * turn[0][j] + m[row * 4 + 1] * turn[1][j] + m[row * 4 + 2] * turn[2][j],
      );
      const before = m[row * 4] * centre[0] + m[row * 4 + 1] * centre[1] + m[row * 4 + 2] * centre[2];
      const after = r[0] * centre[0] + r[1] * centre[1] + r[2] * centre[2];
      turned.push(r[0], r[1], r[2], m[row * 4 + 3] + before - after);
    }
    view.matrix = turned;
    projectView(view);
  }

  // Page units to the stage's CSS pixels: screen = page * scale + shift.
  const place = { scale: 1, x: 0, y: 0, whole: 1 };
  const extent = (() => {
    const frames = views.map((view) => view.frame);
    return {
      left: Math.min(...frames.map((f) => f[0])) - MARGIN,
      top: Math.min(...frames.map((f) => f[1])) - MARGIN,
      right: Math.max(...frames.map((f) => f[0] + f[2])) + MARGIN,
      bottom: Math.max(...frames.map((f) => f[1] + f[3])) + MARGIN,
    };
  })();

  function fitWhole() {
    const width = stage.clientWidth;
    const height = stage.clientHeight;
    const across = extent.right - extent.left;
    const down = extent.bottom - extent.top;
    place.whole = Math.min(width / across, height / down);
    place.scale = place.whole;
    place.x = (width - across * place.scale) / 2 - extent.left * place.scale;
    place.y = (height - down * place.scale) / 2 - extent.top * place.scale;
  }

  function zoomAt(sx, sy, factor) {
    const scale = Math.min(Math.max(place.scale * factor, place.whole / 4), place.whole * MOST_ZOOM);
    place.x = sx - ((sx - place.x) * scale) / place.scale;
    place.y = sy - ((sy - place.y) * scale) / place.scale;
    place.scale = scale;
    schedule();
  }

  const toScreen = (px, py) => [px * place.scale + place.x, py * place.scale + place.y];
  const toPage = (sx, sy) => [(sx - place.x) / place.scale, (sy - place.y) / place.scale];

  function sizeCanvas(canvas) {
    const ratio = window.devicePixelRatio || 1;
    canvas.width = Math.round(stage.clientWidth * ratio);
    canvas.height = Math.round(stage.clientHeight * ratio);
    const context = canvas.getContext("2d");
    context.setTransform(ratio, 0, 0, ratio, 0, 0);
    return context;
  }

  function clipTo(context, view) {
    const [left, top] = toScreen(view.frame[0], view.frame[1]);
    context.beginPath();
    context.rect(left, top, view.frame[2] * place.scale, view.frame[3] * place.scale);
    context.clip();
  }

  function drawPath() {
    // Drawn where the place puts it: no shift of a drag left over.
    drawing.style.transform = "";
    if (drag) {
      drag.shiftX = 0;
      drag.shiftY = 0;
    }
    const context = sizeCanvas(drawing);
    context.clearRect(0, 0, stage.clientWidth, stage.clientHeight);
    context.lineWidth = LINE_WIDTH;
    for (const view of views) {
      const [left, top] = toScreen(view.frame[0], view.frame[1]);
      context.save();
      context.setLineDash([4, 3]);
      context.strokeStyle = "#bbbbbb";
      context.lineWidth = 0.5;
      context.strokeRect(left, top, view.frame[2] * place.scale, view.frame[3] * place.scale);
      context.restore();
      context.fillStyle = "#222222";
      context.font = "12px sans-serif";
      context.fillText(view.name, left, top - 8);
      context.save();
      clipTo(context, view);
      const p = view.projected;
      const { scale, x: shiftX, y: shiftY } = place;
      for (const span of spans) {
        if (!shownTool(span.tool)) continue;
        context.strokeStyle = colourOf(span.tool);
        context.beginPath();
        for (let i = span.start; i < span.end; i += 1) {
          const sx = p[i * 2] * scale + shiftX;
          const sy = p[i * 2 + 1] * scale + shiftY;
          if (i === span.start || runStarts[i]) context.moveTo(sx, sy);
          else context.lineTo(sx, sy);
        }
        context.stroke();
      }
      context.restore();
    }
  }

  let hovered = -1;
  let chosenFinding = -1;

  function drawMarks() {
    const context = sizeCanvas(overlay);
    context.clearRect(0, 0, stage.clientWidth, stage.clientHeight);
    for (const view of views) {
      context.save();
      clipTo(context, view);
      for (const mark of data.marks) {
        const [sx, sy] = toScreen(...project(view.matrix, ...mark.where));
        context.lineWidth = 0.5;
        context.strokeStyle = "#000000";
        context.beginPath();
        if (mark.kind === "start") {
          context.fillStyle = "rgba(44, 160, 44, 0.6)";
          context.arc(sx, sy, 5, 0, 2 * Math.PI);
        } else {
          context.fillStyle = "rgba(255, 127, 14, 0.6)";
          context.rect(sx - 4, sy - 4, 8, 8);
        }
        context.fill();
        context.stroke();
      }
      data.findings.forEach((finding, index) => {
        if (!finding.where) return;
        const [sx, sy] = toScreen(...project(view.matrix, ...finding.where));
        context.strokeStyle = "#ff0000";
        context.fillStyle = "#ff0000";
        context.lineWidth = index === chosenFinding ? 3 : 1.5;
        context.beginPath();
        context.arc(sx, sy, index === chosenFinding ? 12 : 7, 0, 2 * Math.PI);
        context.stroke();
        context.font = "12px sans-serif";
        context.fillText(String(index + 1), sx + 8, sy - 8);
      });
      if (hovered > 0) {
        const p = view.projected;
        context.strokeStyle = "#000000";
        context.lineWidth = 4;
        context.beginPath();
        context.moveTo(...toScreen(p[(hovered - 1) * 2], p[(hovered - 1) * 2 + 1]));
        context.lineTo(...toScreen(p[hovered * 2], p[hovered * 2 + 1]));
        context.stroke();
      }
      context.restore();
    }
    drawScaleBar(context);
    document.getElementById("zoom-level").textContent = `масштаб ×${(place.scale / place.whole).toFixed(1)}`;
  }

  // A round length near a hundred pixels long, at the stage's lower left.
  function drawScaleBar(context) {
    const target = 100 / (place.scale * data.scale);
    let bar = Math.pow(10, Math.floor(Math.log10(target)));
    if (bar * 5 <= target) bar *= 5;
    else if (bar * 2 <= target) bar *= 2;
    const length = bar * data.scale * place.scale;
    const y = stage.clientHeight - 20;
    context.strokeStyle = "#000000";
    context.fillStyle = "#000000";
    context.lineWidth = 1;
    context.beginPath();
    context.moveTo(12, y);
    context.lineTo(12 + length, y);
    context.moveTo(12, y - 4);
    context.lineTo(12, y + 4);
    context.moveTo(12 + length, y - 4);
    context.lineTo(12 + length, y + 4);
    context.stroke();
    context.font = "12px sans-serif";
    context.fillText(`${Number(bar.toPrecision(6))} мм`, 20 + length, y + 4);
  }

  let pathStale = true;
  let pending = false;

  function draw() {
    pending = false;
    if (pathStale) drawPath();
    pathStale = false;
    drawMarks();
  }

  function schedule(marksOnly) {
    if (!marksOnly) pathStale = true;
    if (!pending) {
      pending = true;
      requestAnimationFrame(draw);
    }
  }

  // The nearest shown move within reach of a stage point, in the view under it.
  function moveAt(sx, sy) {
    const [px, py] = toPage(sx, sy);
    const view = views.find(
      (v) => px >= v.frame[0] && px <= v.frame[0] + v.frame[2] && py >= v.frame[1] && py <= v.frame[1] + v.frame[3],
    );
    if (!view) return -1;
    const reach = HIT_PIXELS / place.scale;
    let best = -1;
    let bestSquared = reach * reach;
    const p = view.projected;
    for (let i = 1; i < count; i += 1) {
      if (runStarts[i] || !shownTool(toolOf[i])) continue;
      const ax = p[i * 2 - 2];
      const ay = p[i * 2 - 1];
      const dx = p[i * 2] - ax;
      const dy = p[i * 2 + 1] - ay;
      const squared = dx * dx + dy * dy;
      const share = squared > 0 ? Math.min(Math.max(((px - ax) * dx + (py - ay) * dy) / squared, 0), 1) : 0;
      const ex = ax + share * dx - px;
      const ey = ay + share * dy - py;
      const distance = ex * ex + ey * ey;
      if (distance <= bestSquared) {
        bestSquared = distance;
        best = i;
      }
    }
    return best;
  }

  // The index of a line among the texts, or -1.
  function textIndex(line) {
    let low = 0;
    let high = statements.lines.length - 1;
    while (low <= high) {
      const middle = (low + high) >> 1;
      if (statements.lines[middle] === line) return middle;
      if (statements.lines[middle] < line) low = middle + 1;
      else high = middle - 1;
    }
    return -1;
  }

  // The line and its neighbours (where the page holds them), the line marked.
  function neighbourhood(line, withNeighbours) {
    const index = textIndex(line);
    if (index < 0) return [`  ${line}: (текст строки не вошёл в страницу)`];
    const reach = withNeighbours ? 1 : 0;
    const rows = [];
    for (let i = Math.max(index - reach, 0); i <= Math.min(index + reach, statements.lines.length - 1); i += 1) {
      rows.push(`${i === index ? "›" : " "} ${statements.lines[i]}: ${statements.texts[i]}`);
    }
    return rows;
  }

  function toolName(tool) {
    if (tool === 0) return "до первого инструмента";
    if (tool > data.tools.length) return `инструмент ${tool}`;
    return `${tool}. ${data.tools[tool - 1].name}`;
  }

  function describeMove(i) {
    const line = lineOf(i);
    const first = lineOf(i - 1) + 1;
    const feed = feedOf(i);
    const merged = mergedBefore[i] && first < line;
    const rows = [merged ? `Строка ${line} (с ней слиты движения строк ${first}-${line - 1})` : `Строка ${line}`];
    rows.push(feed > 0 ? `Подача: ${Number(feed.toPrecision(7))} мм/мин` : "Подача не задана");
    rows.push(`Инструмент: ${toolName(toolOf[i])}`);
    rows.push(...neighbourhood(line, data.neighbours));
    return rows.join("\n");
  }

  function showMove(sx, sy) {
    const found = moveAt(sx, sy);
    if (found !== hovered) {
      hovered = found;
      schedule(true);
    }
    if (found < 0) {
      tip.hidden = true;
      return;
    }
    const text = describeMove(found);
    tip.textContent = text;
    info.textContent = text;
    tip.hidden = false;
    const room = stage.clientWidth - tip.offsetWidth - 4;
    tip.style.left = `${Math.max(Math.min(sx + 14, room), 0)}px`;
    tip.style.top = `${Math.min(sy + 14, Math.max(stage.clientHeight - tip.offsetHeight - 4, 0))}px`;
  }

  // Dragging: the isometric view turns, the others move the drawing.
  let drag = null;

  function stagePoint(event) {
    const box = stage.getBoundingClientRect();
    return [event.clientX - box.left, event.clientY - box.top];
  }

  function inIso(sx, sy) {
    const [px, py] = toPage(sx, sy);
    const f = views[ISO].frame;
    return px >= f[0] && px <= f[0] + f[2] && py >= f[1] && py <= f[1] + f[3];
  }

  stage.addEventListener("pointerdown", (event) => {
    const [sx, sy] = stagePoint(event);
    drag = { x: sx, y: sy, moved: false, turning: inIso(sx, sy), shiftX: 0, shiftY: 0 };
    stage.setPointerCapture(event.pointerId);
  });

  stage.addEventListener("pointermove", (event) => {
    const [sx, sy] = stagePoint(event);
    if (!drag) {
      showMove(sx, sy);
      return;
    }
    const dx = sx - drag.x;
    const dy = sy - drag.y;
    if (!drag.moved && Math.hypot(dx, dy) < 3) return;
    drag.moved = true;
    drag.x = sx;
    drag.y = sy;
    tip.hidden = true;
    if (drag.turning) {
      orbit.azimuth += dx * TURN_PER_PIXEL;
      orbit.elevation = Math.min(Math.max(orbit.elevation + dy * TURN_PER_PIXEL, -Math.PI / 2), Math.PI / 2);
      turnIso();
      schedule();
    } else {
      place.x += dx;
      place.y += dy;
      if (count < LIVE_REDRAW_VERTICES) {
        schedule();
      } else {
        // A large path moves as the picture it is and is drawn anew when let go.
        drag.shiftX += dx;
        drag.shiftY += dy;
        drawing.style.transform = `translate(${drag.shiftX}px, ${drag.shiftY}px)`;
        schedule(true);
      }
    }
  });

  stage.addEventListener("pointerup", (event) => {
    const tapped = drag && !drag.moved;
    if (drag && (drag.shiftX || drag.shiftY)) schedule();
    drag = null;
    if (tapped) showMove(...stagePoint(event));
  });

  stage.addEventListener("pointerleave", () => {
    if (!drag) tip.hidden = true;
  });

  stage.addEventListener(
    "wheel",
    (event) => {
      event.preventDefault();
      const [sx, sy] = stagePoint(event);
      // Firefox counts a wheel's notch in lines, other browsers in pixels.
      const pixels = event.deltaY * [1, LINE_PIXELS, stage.clientHeight][event.deltaMode];
      zoomAt(sx, sy, Math.exp(-Math.max(Math.min(pixels, 300), -300) * 0.002));
    },
    { passive: false },
  );

  const middle = () => [stage.clientWidth / 2, stage.clientHeight / 2];
  document.getElementById("zoom-in").addEventListener("click", () => zoomAt(...middle(), ZOOM_STEP));
  document.getElementById("zoom-out").addEventListener("click", () => zoomAt(...middle(), 1 / ZOOM_STEP));
  document.getElementById("whole").addEventListener("click", () => {
    orbit.azimuth = 0;
    orbit.elevation = 0;
    turnIso();
    fitWhole();
    schedule();
  });
  window.addEventListener("resize", () => {
    fitWhole();
    schedule();
  });

  // The legend: each tool with its sizes and a switch that hides its moves.
  function addSwitch(tool, title, detail) {
    const item = document.createElement("li");
    const box = document.createElement("input");
    box.type = "checkbox";
    box.checked = true;
    box.dataset.tool = String(tool);
    box.addEventListener("change", () => {
      if (box.checked) hidden.delete(tool);
      else hidden.add(tool);
      hovered = -1;
      schedule();
    });
    const swatch = document.createElement("span");
    swatch.className = "swatch";
    swatch.style.background = colourOf(tool);
    const label = document.createElement("label");
    label.append(box, swatch);
    const text = document.createElement("div");
    text.textContent = title;
    if (detail) {
      const more = document.createElement("div");
      more.className = "tool-data";
      more.textContent = detail;
      text.append(more);
    }
    item.append(label, text);
    document.getElementById("legend").append(item);
  }

  if (toolOf.some((tool) => tool === 0)) addSwitch(0, "Движения до первого инструмента", "");
  data.tools.forEach((tool, index) => addSwitch(index + 1, `${index + 1}. ${tool.name}`, tool.data));
  if (data.moreTools > 0) addSwitch(data.tools.length + 1, `и ещё ${data.moreTools}`, "");

  // The findings: a click zooms to one and marks its line.
  const findingsList = document.getElementById("findings");
  if (data.findings.length === 0) document.getElementById("findings-title").textContent = "Замечаний нет";
  data.findings.forEach((finding, index) => {
    const item = document.createElement("li");
    item.textContent = `строка ${finding.line}: ${finding.text}`;
    item.addEventListener("click", () => chooseFinding(index));
    findingsList.append(item);
  });
  if (data.moreFindings > 0) {
    const item = document.createElement("li");
    item.textContent = `и ещё ${data.moreFindings}`;
    findingsList.append(item);
  }

  function chooseFinding(index) {
    chosenFinding = index;
    findingsList.querySelectorAll("li").forEach((item, i) => item.classList.toggle("chosen", i === index));
    const finding = data.findings[index];
    info.textContent = [
      `Замечание ${index + 1}, строка ${finding.line}: ${finding.text}`,
      ...neighbourhood(finding.line, true),
    ].join("\n");
    if (finding.where) {
      const [px, py] = project(views[0].matrix, ...finding.where);
      place.scale = Math.max(place.scale, place.whole * FINDING_ZOOM);
      const [cx, cy] = middle();
      place.x = cx - px * place.scale;
      place.y = cy - py * place.scale;
    }
    schedule();
  }

  document.getElementById("title").textContent = data.title;
  views.forEach(projectView);
  fitWhole();
  draw();
  // Ready when the drawing has reached the screen: after the next frame.
  requestAnimationFrame(() =>
    requestAnimationFrame(() => {
      document.documentElement.dataset.ready = String(Math.round(performance.now()));
    }),
  );

  // For tests and scripts: where a point in millimetres is in a view, in the
  // window's CSS pixels, and how far the drawing is zoomed.
  window.ranvekPage = {
    screenOf(view, point) {
      const box = stage.getBoundingClientRect();
      const [sx, sy] = toScreen(...project(views[view].matrix, ...point));
      return { x: sx + box.left, y: sy + box.top };
    },
    stageCentre() {
      const box = stage.getBoundingClientRect();
      return { x: box.left + box.width / 2, y: box.top + box.height / 2 };
    },
    vertex: (i) => [points[i * 3], points[i * 3 + 1], points[i * 3 + 2]],
    zoom: () => place.scale / place.whole,
    vertices: count,
  };
})();
