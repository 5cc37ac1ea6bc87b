// The output formats, as wp4conv's --to names them, with the files they make: shared by the
// page, which needs no more of the converter on its own thread, and the API.
export const formats = [
  {to: 'docx', label: 'Word (DOCX)', extension: '.docx',
   type: 'application/vnd.openxmlformats-officedocument.wordprocessingml.document'},
  {to: 'odt', label: 'OpenDocument (ODT)', extension: '.odt',
   type: 'application/vnd.oasis.opendocument.text'},
  {to: 'rtf', label: 'RTF', extension: '.rtf', type: 'application/rtf'},
  {to: 'html', label: 'HTML', extension: '.html', type: 'text/html;charset=utf-8'},
  {to: 'markdown', label: 'Markdown', extension: '.md', type: 'text/markdown;charset=utf-8'},
  {to: 'pdf', label: 'PDF', extension: '.pdf', type: 'application/pdf'},
  {to: 'layout', label: 'Layout text', extension: '.layout.txt', type: 'text/plain;charset=utf-8'},
  {to: 'text', label: 'Text', extension: '.txt', type: 'text/plain;charset=utf-8'},
  {to: 'trace', label: 'Trace', extension: '.jsonl', type: 'application/jsonl'},
];
